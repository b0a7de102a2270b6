/*
 * Shares a data file between one writer and many readers through locks on single bytes far past
 * its end. A process calls become_writer or become_reader once for its open file, and the writer
 * brackets what it writes with hold_readers_out and let_readers_in. The locks on process ids serve
 * only to name a holder in messages.
 */
#include "engine/file_sharing.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/process_name.h"

namespace kv {
namespace {

using namespace sharing_layout;
using std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(2);

// Polls for a lock that others hold only for a moment, until `patience` has passed.
bool wait_for(DiskFile& file, uint64_t offset, RangeLock lock, int patience_ms, const char* stage) {
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    // The lock is tried before the clock is read, so a patience of 0 still gets one attempt.
    if (file.try_lock(offset, 1, lock, stage)) return true;
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

// The writer as a FileError's detail names it: "" for one that does not say who it is, or one
// gone by now.
std::string described(std::optional<std::string> writer) {
  return writer.value_or("");
}

}  // namespace

std::string process_named(long pid) {
  std::string name = process_name(pid);
  return (name.empty() ? std::string("a program") : name) + " (process " + std::to_string(pid) +
         ")";
}

std::optional<std::string> running_writer(DiskFile& file) {
  if (!file.lock_in_the_way(kWriter, 1)) return std::nullopt;
  std::optional<uint64_t> at = file.lock_in_the_way(kWriterProcess, kProcessIds);
  if (!at) return "";
  // The offset of the lock found gives the process id back: a lock at kWriterProcess + 4242
  // belongs to process 4242.
  return process_named(static_cast<long>(*at - kWriterProcess));
}

void become_writer(DiskFile& file, const char* stage) {
  if (!file.try_lock(kWriter, 1, RangeLock::kExclusive, stage)) {
    throw FileError::of(FileFault::kInUse, stage, file.path(), described(running_writer(file)));
  }
  // The result is not looked at: kWriter already decides who writes, and this lock only tells
  // others the name.
  file.try_lock(kWriterProcess + static_cast<uint64_t>(::getpid()), 1, RangeLock::kExclusive,
                stage);
}

void become_reader(DiskFile& file, const char* stage) {
  // One deadline covers both waits: if the turnstile takes 3000 of the 5000 ms, 2000 are left for
  // kReaders.
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(kReaderPatienceMs);
  auto left_ms = [&] {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
  };
  bool in = wait_for(file, kTurnstile, RangeLock::kShared, left_ms(), stage);
  if (in) {
    // Let go at once, so that a reader holds up the writer at kReaders only and not at the
    // turnstile as well.
    file.unlock(kTurnstile, 1);
    in = wait_for(file, kReaders, RangeLock::kShared, left_ms(), stage);
  }
  if (!in) {
    throw FileError::of(FileFault::kBusy, stage, file.path(), described(running_writer(file)));
  }
  file.try_lock(kReaderProcess + static_cast<uint64_t>(::getpid()), 1, RangeLock::kShared, stage);
}

long reader_holding(DiskFile& file) {
  std::optional<uint64_t> at = file.lock_in_the_way(kReaderProcess, kProcessIds);
  return at ? static_cast<long>(*at - kReaderProcess) : 0;
}

void hold_readers_out(DiskFile& file, const char* stage) {
  auto patiently = [&](uint64_t offset) {
    // Each time the patience runs out the user is asked; when disk_fault returns, the wait starts
    // again with a full patience.
    while (!wait_for(file, offset, RangeLock::kExclusive, kWriterPatienceMs, stage)) {
      file.device_errors().disk_fault(
          DiskFault{'C', true, DiskCondition::kInUse, reader_holding(file)});
    }
  };
  patiently(kTurnstile);
  patiently(kReaders);
  // With kReaders held exclusively the turnstile has done its work; readers that pass it now wait
  // at kReaders until let_readers_in.
  file.unlock(kTurnstile, 1);
}

void let_readers_in(DiskFile& file) {
  file.unlock(kReaders, 1);
}

}  // namespace kv
