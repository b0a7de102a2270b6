// How a data file is shared. One writer at a time holds the writer's lock for as long as it has
// the file open; any number of readers read beside it, and each sees the file only between two of
// the writer's operations: a reader holds the readers' lock shared while it reads, the writer holds
// it exclusively while an operation writes. The locks lie on bytes far beyond the end of any file
// (the layout below), each held by one open file description, so the writer's two locks are
// independent and a reader's lock never stands in the way of the writer's run, only of its next
// write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/disk_file.h"

namespace kv {

namespace sharing_layout {
inline constexpr uint64_t kWriter = uint64_t{1} << 62;  // exclusive: the writer, its whole run
inline constexpr uint64_t kReaders = kWriter + 1;       // shared: readers; exclusive: a write
// Exclusive while the writer waits for the readers to finish, so that readers coming one after
// another cannot keep it waiting: a reader passes it (shared) before it takes kReaders.
inline constexpr uint64_t kTurnstile = kWriter + 2;
inline constexpr uint64_t kWriterProcess = kWriter + 3;  // + the writer's process id: who it is
inline constexpr uint64_t kProcessIds = uint64_t{1} << 32;
// + a reader's process id, held shared for as long as it holds kReaders: a lock of an open file
// description does not tell its owner, so a reader says who it is here, and a writer kept
// waiting can name it.
inline constexpr uint64_t kReaderProcess = kWriterProcess + kProcessIds;
}  // namespace sharing_layout

// A process as a message names who holds a file: "NAME (process 4242)", "a program (process
// 4242)" where its name cannot be read.
std::string process_named(long pid);

// Who holds the writer's lock, as a message names it ("NAME (process 4242)"), or "" when the
// writer does not say who it is (one that took the lock by other means); nothing when no writer
// has the file open.
std::optional<std::string> running_writer(DiskFile& file);

// Takes the writer's lock for the rest of the time the file is open. Throws FileError kInUse,
// its detail naming the writer (running_writer: "" for one that does not say who it is), when
// another writer holds it.
void become_writer(DiskFile& file, const char* stage);

// A reader's lock, held until the file is closed: waits while the writer writes, up to
// kReaderPatience, then throws FileError kBusy naming the writer as kInUse does. The reader's
// process id is held beside it (kReaderProcess).
void become_reader(DiskFile& file, const char* stage);
// The process of a reader that holds the file, when one says who it is; 0 when none does (a
// program that took the readers' lock by other means: any user who may read the file can).
long reader_holding(DiskFile& file);
inline constexpr int kReaderPatienceMs = 5000;

// The writer keeps readers out while it writes: waits for the readers reading now to finish (a
// read of a whole file takes well under a second); one that holds on for kWriterPatience, such
// as a reader stopped with Ctrl-Z, is put to the user as the file in use (DiskCondition
// kInUse, naming the reader's process where it is known), to retry or abort, before anything is
// written.
void hold_readers_out(DiskFile& file, const char* stage);
void let_readers_in(DiskFile& file);
inline constexpr int kWriterPatienceMs = 10000;

}  // namespace kv
