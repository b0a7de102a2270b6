// The fault sweep: each operation is run again and again with its Nth I/O call failing (EIO,
// a full disk, a short write; once or for good), N = 1, 2, ... until the operation runs through
// without meeting the fault. After each run the catalogue is opened afresh: the operation must
// be wholly applied or wholly absent, every other album as it was, the keys agreeing with the
// data file, and the user must have been told in the way a fault of that kind is told.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>

#include "data/bulk_import.h"
#include "data/declarations.h"
#include "data/fatal_stop_lines.h"
#include "data/release_ids.h"
#include "engine/keyed_file.h"
#include "tests/reliability/catalogue_state.h"
#include "tests/support/faulting_file_io.h"

namespace kv::reliability {
namespace {

using testing::after_cut;
using testing::CutKind;
using testing::DiskState;
using testing::FaultingFileIo;
using testing::FaultKind;

using testing::album;
using testing::RecordingFatalStop;
using testing::RetryingDeviceErrors;
constexpr auto kAlbum = DataFileId::kAlbum;

// How the fault is met: the kind, whether it lasts, and what the user answers the disk prompt.
struct Fault {
  const char* name;
  FaultKind kind;
  bool persistent;
  int abort_after;  // ABORT after this many prompts; -1 answers RETRY for ever
};

const Fault kFaults[] = {
    {"EIO once, RETRY", FaultKind::kEio, false, -1},
    {"EIO once, ABORT", FaultKind::kEio, false, 0},
    {"EIO for good, RETRY twice then ABORT", FaultKind::kEio, true, 2},
    {"ENOSPC once", FaultKind::kEnospc, false, -1},
    {"ENOSPC for good", FaultKind::kEnospc, true, -1},
    {"short write once", FaultKind::kShortWrite, false, -1},
    {"short write, then disk full", FaultKind::kShortWrite, true, -1},
};

int16_t base_albums() {
  return long_mode() ? 2500 : 63;  // 63 fills the root leaf of NAMEKEY: an add splits it
}

AlbumRecord base_album(int16_t tape) {
  return album(tape, "GROUP " + std::to_string(tape % 40), "TITLE " + std::to_string(tape));
}

Albums base_model() {
  Albums m;
  for (int16_t t = 1; t <= base_albums(); ++t) m[t] = base_album(t);
  return m;
}

// A catalogue closed cleanly, or (`interrupted`) left by a run that was killed after changing it.
Files base_files(bool interrupted) {
  testing::MemoryCatalogue m;
  for (const auto& [tape, record] : base_model()) {
    m.c().album = record;
    EXPECT_EQ(m.c().ADD(kAlbum), 0);
  }
  if (interrupted) {
    m.io.kill_process();
  } else {
    m.c().close_all();
  }
  return files_of(m.io);
}

// The same catalogue closed cleanly by the previous version: its data files of version 3.
Files previous_version_files() {
  Files files = base_files(false);
  for (const char* file : {"KVTRACK.DAT", "CONTROL.DAT"}) files[file] = as_version_3(files[file]);
  return files;
}

struct Operation {
  const char* name;
  bool interrupted_base;  // also: a key rebuild that a full disk refuses is held in memory
  std::function<void(Catalogue&, Albums&)> prepare;  // runs unfaulted; updates the model
  std::function<int(Catalogue&)> act;
  std::function<void(Albums&)> effect;  // on the model, when applied
  bool previous_version_base = false;   // the catalogue as the previous version left it
};

int open_and_read(Catalogue& c) {
  int code = c.SET(KeyId::kNAMEKEY);
  code |= c.NEXT(kAlbum);
  c.album.TAPENUM = 1;
  code |= c.GET(kAlbum, KeyId::kTAPEKEY);
  return code;
}

void get_tape(Catalogue& c, int16_t tape) {
  c.album.TAPENUM = tape;
  ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
}

const AlbumRecord kAdded = album(30000, "NEW GROUP", "NEW TITLE");
const AlbumRecord kReused = album(5, "REUSED", "TAPE FIVE AGAIN");
const AlbumRecord kMoved = album(10, "ZZ MOVED GROUP", "CHANGED TITLE", "NEWORD", 1999, "Y");
const AlbumRecord kBeforeClose = album(30001, "BEFORE CLOSE");
const AlbumRecord kFormAdded = album(30002, "FORM GROUP", "FORM TITLE");

// The form's ADD after the counter was read (as it is before the user types the album): the
// album added, the counter rewritten; the form tells the first of the two that fails.
int form_add(Catalogue& c) {
  c.album = kFormAdded;
  if (int code = c.ADD(kAlbum)) return code;
  c.SET(kAlbum);
  c.control.LASTTAPE = kFormAdded.TAPENUM;
  return c.PUT(DataFileId::kControl);
}

std::vector<Operation> operations() {
  auto open_files = [](Catalogue& c, Albums&) {
    get_tape(c, 1);
    c.SET(KeyId::kNAMEKEY);
  };
  auto nothing = [](Catalogue&, Albums&) {};
  auto no_effect = [](Albums&) {};
  return {
      {"ADD (first change of the run, splits a key page)", false, open_files,
       [](Catalogue& c) {
         c.album = kAdded;
         return c.ADD(kAlbum);
       },
       [](Albums& m) { m[kAdded.TAPENUM] = kAdded; }},
      {"ADD of a tape number freed in the same run", false,
       [](Catalogue& c, Albums& m) {
         get_tape(c, 5);
         ASSERT_EQ(c.DELETE(kAlbum), 0);
         m.erase(5);
       },
       [](Catalogue& c) {
         c.album = kReused;
         return c.ADD(kAlbum);
       },
       [](Albums& m) { m[kReused.TAPENUM] = kReused; }},
      {"the form's ADD: the album, then the counter", false,
       [](Catalogue& c, Albums&) {
         get_tape(c, 1);
         c.SET(KeyId::kNAMEKEY);
         ASSERT_EQ(c.GET(DataFileId::kControl, 1), 0);
       },
       form_add, [](Albums& m) { m[kFormAdded.TAPENUM] = kFormAdded; }},
      {"PUT that moves the NAMEKEY entry", false, [](Catalogue& c, Albums&) { get_tape(c, 10); },
       [](Catalogue& c) {
         c.album = kMoved;
         return c.PUT(kAlbum);
       },
       [](Albums& m) { m[kMoved.TAPENUM] = kMoved; }},
      {"DELETE", false, [](Catalogue& c, Albums&) { get_tape(c, 20); },
       [](Catalogue& c) { return c.DELETE(kAlbum); }, [](Albums& m) { m.erase(20); }},
      {"first open", false, nothing, open_and_read, no_effect},
      {"first open of the previous version's catalogue (its data headers written anew)", false,
       nothing, [](Catalogue& c) { return open_and_read(c) | c.GET(DataFileId::kControl, 1); },
       no_effect, true},
      {"open after an interrupted run (recovery, key rebuild)", true, nothing, open_and_read,
       no_effect},
      {"close of a form session (the album file and CONTROL.DAT)", false,
       [](Catalogue& c, Albums& m) {
         c.SET(KeyId::kNAMEKEY);
         ASSERT_EQ(c.GET(DataFileId::kControl, 1), 0);
         ASSERT_EQ(form_add(c), 0);
         m[kFormAdded.TAPENUM] = kFormAdded;
       },
       [](Catalogue& c) {
         c.close_all();
         return 0;
       },
       no_effect},
      {"close", false,
       [](Catalogue& c, Albums& m) {
         c.album = kBeforeClose;
         ASSERT_EQ(c.ADD(kAlbum), 0);
         m[kBeforeClose.TAPENUM] = kBeforeClose;
       },
       [](Catalogue& c) {
         c.close_all();
         return 0;
       },
       no_effect},
  };
}

struct Outcome {
  bool struck = false;
  int code = 0;
  bool ended = false;  // the run ended: ABORT at the prompt, or a fatal stop
  std::vector<FatalStop> stops;
  size_t prompts = 0;
  std::string last_error;
  std::string call;  // the I/O call the fault hit
};

// One run of the operation with the fault armed, then the end of that run.
Outcome run_once(const Operation& op, const Files& base, const Fault& fault, int nth,
                 MemoryFileIo& disk, Albums& model) {
  load(disk, base);
  FaultingFileIo io(disk);
  RetryingDeviceErrors device;
  RecordingFatalStop fatal;
  Outcome out;
  {
    auto c = std::make_unique<Catalogue>(io, "", fatal, device);
    fatal.catalogue = c.get();
    op.prepare(*c, model);
    device.abort_after = fault.abort_after;
    io.arm({fault.kind, nth, fault.persistent});
    try {
      out.code = op.act(*c);
      out.last_error = std::string(c->last_error());
    } catch (const ProgramEnd&) {
      out.ended = true;
    }
    c.reset();  // the run ends; a lasting fault still stands while it closes its files
  }
  out.struck = io.struck();
  out.call = io.struck_call();
  out.stops = fatal.stops;
  out.prompts = device.faults.size();
  disk.kill_process();
  return out;
}

std::string describe(const Outcome& o) {
  std::ostringstream s;
  s << o.call << ": code " << o.code << (o.ended ? ", run ended" : "") << ", " << o.prompts
    << " prompts";
  for (const auto& stop : o.stops) s << ", stop '" << stop.lines.at(0) << "'";
  return s.str();
}

bool stopped_for_full_disk(const Outcome& o) {
  for (const auto& stop : o.stops) {
    const std::string& first = stop.lines.at(0);
    if (first == "FILE SPACE NOT AVAILABLE" || first == "DISK FULL") return true;
  }
  return false;
}

bool is_one_of(const std::string& call, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (call == n) return true;
  }
  return false;
}

// What the user must have seen for this fault. A run that only reads goes on when the disk is
// too full for a key rebuild: the key is held in memory, nothing is written, and the first
// change is refused with FILE SPACE NOT AVAILABLE instead.
void expect_told(const Fault& fault, const Outcome& o, bool reads_only, const std::string& where) {
  if (reads_only && fault.kind != FaultKind::kEio && o.code == 0 && !o.ended && o.stops.empty()) {
    return;
  }
  switch (fault.kind) {
    case FaultKind::kEio:
      // A disk fault asks RETRY or ABORT; a failing close(2) of a written file stops. Only the
      // clearing away of a leftover temporary key file, the directory sync after a rebuild and
      // the close of a key file that was only read (to be rebuilt) may fail unseen: either way
      // the next open finds a key file it can use or rebuild. The check of the whole catalogue
      // below holds for these too.
      if (is_one_of(o.call, {"remove", "sync_directory", "close"}) && o.code == 0 && !o.ended) {
        break;
      }
      EXPECT_TRUE(o.prompts > 0 || !o.stops.empty()) << where;
      if (fault.abort_after < 0 && o.prompts > 0) {
        EXPECT_FALSE(o.ended) << where;
      }
      break;
    case FaultKind::kEnospc:
      EXPECT_TRUE((o.code == err::kFileSpace && o.last_error == "FILE SPACE NOT AVAILABLE") ||
                  stopped_for_full_disk(o))
          << where;
      break;
    case FaultKind::kEnospcInPlace:
      // Refused, or finished (a key file that refused its write after the album was written is
      // left to be rebuilt, its key held in memory), or the run stops for the full disk.
      EXPECT_TRUE((o.code == err::kFileSpace && o.last_error == "FILE SPACE NOT AVAILABLE") ||
                  (o.code == err::kOk && !o.ended) || stopped_for_full_disk(o))
          << where;
      break;
    case FaultKind::kShortWrite:
      if (!fault.persistent) {
        EXPECT_EQ(o.code, 0) << where;  // the rest is written by a second call
        EXPECT_FALSE(o.ended) << where;
      } else {
        EXPECT_TRUE(o.code == err::kFileSpace || stopped_for_full_disk(o) || o.code == 0) << where;
      }
      break;
  }
  if (fault.kind != FaultKind::kEio) {
    EXPECT_EQ(o.prompts, 0u) << where << ": only a disk fault asks RETRY or ABORT";
  }
}

// The catalogue as the next run finds it.
void expect_whole(const Albums& before, const Albums& after, const Outcome& o, MemoryFileIo& disk,
                  const std::string& where) {
  RecordingFatalStop fatal;
  const Albums found = reopen_and_read(disk, fatal);
  ASSERT_TRUE(fatal.stops.empty()) << where << ": the next run stops: " << fatal.stops[0].lines[0];
  disk.kill_process();
  EXPECT_EQ(check_problem(disk), "") << where;
  const bool applied = found == after, absent = found == before;
  EXPECT_TRUE(applied || absent) << where << ": neither applied nor absent (" << found.size()
                                 << " albums)";
  if (!o.ended && o.code == 0) {
    EXPECT_TRUE(applied) << where << ": reported done";
  }
  if (o.code == err::kFileSpace) {
    EXPECT_TRUE(absent) << where << ": refused but applied";
  }
}

struct Tally {
  std::string op, fault;
  int points = 0;
};

// The catalogue an operation starts from.
const Files& base_of(const Operation& op) {
  static const Files clean = base_files(false), interrupted = base_files(true),
                     previous = previous_version_files();
  return op.previous_version_base ? previous : op.interrupted_base ? interrupted : clean;
}

TEST(FaultSweep, EveryFaultPointLeavesTheOperationWholeOrAbsent) {
  std::vector<Tally> tallies;
  int total = 0;
  for (const Operation& op : operations()) {
    for (const Fault& fault : kFaults) {
      Tally t{op.name, fault.name};
      for (int nth = 1;; ++nth) {
        const std::string where =
            std::string(op.name) + ", " + fault.name + ", call " + std::to_string(nth);
        MemoryFileIo disk;
        Albums before = base_model();
        Outcome o = run_once(op, base_of(op), fault, nth, disk, before);
        if (!o.struck) break;  // the operation ran through: every call has been failed once
        ++t.points;
        Albums after = before;
        op.effect(after);
        expect_told(fault, o, op.interrupted_base, where + " (" + describe(o) + ")");
        expect_whole(before, after, o, disk, where + " (" + describe(o) + ")");
        if (HasFailure()) return;
      }
      total += t.points;
      tallies.push_back(t);
    }
  }
  std::cout << "fault points (" << base_albums() << " albums):\n";
  for (const auto& t : tallies)
    std::cout << "  " << t.op << " | " << t.fault << " | " << t.points << "\n";
  std::cout << "  total " << total << "\n";
  EXPECT_GT(total, 0);
}

// A disk that refuses a write in place too, as a copy-on-write file system or a thin-provisioned
// disk may, and as a file system remounted read-only refuses every write: each operation, at
// each of its writes, is refused with nothing changed, or finished and told done; never told
// refused and left done, nor left half done. Before: a DELETE whose key file refused its write
// said FILE SPACE NOT AVAILABLE with the album gone from KVTRACK.DAT and both keys holding it,
// and the next run stopped at its first NEXT with INVALID KEY FILE.
TEST(FaultSweep, AWriteRefusedInPlaceLeavesEveryOperationWholeOrAbsent) {
  const Fault in_place[] = {
      {"ENOSPC in place once", FaultKind::kEnospcInPlace, false, -1},
      {"ENOSPC in place for good", FaultKind::kEnospcInPlace, true, -1},
  };
  int total = 0;
  for (const Operation& op : operations()) {
    for (const Fault& fault : in_place) {
      int points = 0, refused = 0, finished = 0;
      for (int nth = 1;; ++nth) {
        MemoryFileIo disk;
        Albums before = base_model();
        Outcome o = run_once(op, base_of(op), fault, nth, disk, before);
        if (!o.struck) break;
        ++points;
        const std::string where = std::string(op.name) + ", " + fault.name + ", call " +
                                  std::to_string(nth) + " (" + describe(o) + ")";
        expect_told(fault, o, op.interrupted_base, where);
        refused += o.code == err::kFileSpace;
        finished += o.code == err::kOk && !o.ended;
        Albums after = before;
        op.effect(after);
        expect_whole(before, after, o, disk, where);
        if (HasFailure()) return;
      }
      std::cout << "  " << op.name << " | " << fault.name << " | " << points << " (" << refused
                << " told refused, " << finished << " told done)\n";
      total += points;
    }
  }
  std::cout << "  in place total " << total << "\n";
  EXPECT_GT(total, 0);
}

// A key file's pages reach the disk when the cache lets them go, in the middle of a later
// operation: a catalogue larger than the cache, a run that has changed many leaves already, an
// ADD whose NAMEKEY leaf is read after its album was written. Such a write refused then
// finishes the operation with the key held in memory: the ADD is done, browsing reads on, the
// next change makes the key file anew, and the next run finds every album.
TEST(KeyFileWrite, ARefusedWriteOfALeafLetGoFinishesTheOperation) {
  testing::MemoryCatalogue m;
  constexpr int kAlbums = 12000;  // about 300 leaves of NAMEKEY; the cache holds 128 pages
  auto spread = [](int i) {
    return album(static_cast<int16_t>(i), "GROUP " + std::to_string((i * 7919) % 30011));
  };
  Albums model;
  for (int i = 1; i <= kAlbums; ++i) {
    m.c().album = model[static_cast<int16_t>(i)] = spread(i);
    ASSERT_EQ(m.c().ADD(kAlbum), 0);
  }
  m.c().close_all();
  m.reopen();
  // Names changed all over the key: the cache fills with changed leaves.
  for (int i = 1; i <= kAlbums; i += kAlbums / 150) {
    get_tape(m.c(), static_cast<int16_t>(i));
    m.c().album.ALBUM.assign("CHANGED");
    ASSERT_EQ(m.c().PUT(kAlbum), 0);
    model[static_cast<int16_t>(i)].ALBUM.assign("CHANGED");
  }
  m.io.inject({MemoryFileIo::Call::kWrite, "KVTRACK.K02", 0, 1, ENOSPC});
  int added = 0;
  for (int i = kAlbums + 1; m.io.file("KVTRACK.ERR") == std::nullopt && i < 2 * kAlbums; ++i) {
    m.c().album = spread(i);
    ASSERT_EQ(m.c().ADD(kAlbum), 0) << "an ADD whose key file refused a page it let go";
    model[static_cast<int16_t>(i)] = spread(i);
    ++added;
  }
  const std::string log = m.io.file("KVTRACK.ERR").value_or("");
  ASSERT_NE(log.find(" WRITE REFUSED\nFILE SPACE NOT AVAILABLE\nERROR IN PUTNODE\n"),
            std::string::npos)
      << "after " << added << " ADDs: " << log;
  EXPECT_NE(log.find("THE OPERATION WAS DONE; THE KEY FILE IS REBUILT AT THE NEXT START"),
            std::string::npos);
  EXPECT_EQ(read_albums(m.c()), model) << "browsing in this run, NAMEKEY in memory";
  m.c().album = model[30000] = album(30000, "AFTER THE REFUSAL");
  EXPECT_EQ(m.c().ADD(kAlbum), 0) << "NAMEKEY made anew on the disk";
  m.c().close_all();
  EXPECT_TRUE(m.fatal.stops.empty());
  EXPECT_EQ(check_problem(m.io), "");
  testing::RecordingFatalStop fatal;
  EXPECT_EQ(reopen_and_read(m.io, fatal), model) << "the next run";
}

// The form's ADD met a full disk at the counter's in-use mark: it is refused and nothing is
// stored, and the next ADD of the run, offered the same number, stores.
TEST(FormAdd, ARefusedAddIsNotStoredAndTheNextOneStores) {
  MemoryFileIo disk;
  load(disk, base_files(false));
  disk.inject({MemoryFileIo::Call::kSync, "CONTROL.DAT", 0, 1, ENOSPC});
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  auto offer = [](Catalogue& c) {
    EXPECT_EQ(c.GET(DataFileId::kControl, 1), 0);
    return static_cast<int16_t>(c.control.LASTTAPE + 1);
  };
  {
    Catalogue c(disk, "", fatal, device);
    fatal.catalogue = &c;
    c.SET(KeyId::kNAMEKEY);
    const int16_t first = offer(c);
    c.album = album(first, "REFUSED");
    int code = c.ADD(kAlbum);
    if (code == 0) {
      c.SET(kAlbum);
      code = c.PUT(DataFileId::kControl);
    }
    EXPECT_EQ(code, err::kFileSpace);
    const int16_t second = offer(c);
    EXPECT_EQ(second, first);
    c.album = album(second, "STORED");
    EXPECT_EQ(c.ADD(kAlbum), 0) << c.last_error();
    c.SET(kAlbum);
    EXPECT_EQ(c.PUT(DataFileId::kControl), 0);
    c.close_all();
  }
  EXPECT_TRUE(fatal.stops.empty());
  Albums expected = base_model();
  expected[static_cast<int16_t>(base_albums() + 1)] = album(base_albums() + 1, "STORED");
  EXPECT_EQ(reopen_and_read(disk, fatal), expected);
  EXPECT_EQ(check_problem(disk), "");
}

// ---- an import ----

int16_t imported_albums() {
  return long_mode() ? 400 : 40;
}

AlbumRecord imported_album(int16_t i) {
  return album(static_cast<int16_t>(10000 + i), "IMPORTED " + std::to_string(i % 9),
               "ROW " + std::to_string(i));
}

// The imported albums are copies of releases of a collection; in the base that holds releases,
// its first ten albums are too (KVTRACK.RID written as repair writes it).
uint32_t imported_release(int16_t i) {
  return static_cast<uint32_t>(70000 + i);
}
constexpr int16_t kBaseReleases = 10;

Files with_base_releases(Files files) {
  MemoryFileIo disk;
  load(disk, files);
  RetryingDeviceErrors device;
  uint64_t catalogue_id = 0;
  {
    KeyedFile album(disk, device, "", album_file_declaration(), DataOpen::kReadOnly);
    catalogue_id = album.data().identity();
  }
  std::vector<ReleaseEntry> entries;
  for (int16_t t = 1; t <= kBaseReleases; ++t) {
    entries.push_back({static_cast<uint32_t>(t), t, static_cast<uint32_t>(500 + t)});
  }
  write_release_file(disk, device, "", catalogue_id, entries);
  return files_of(disk);
}

Releases releases_of(bool base_releases, bool imported) {
  Releases r;
  for (int16_t t = 1; base_releases && t <= kBaseReleases; ++t) {
    r.of_tape[t] = static_cast<uint32_t>(500 + t);
  }
  for (int16_t i = 0; imported && i < imported_albums(); ++i) {
    r.of_tape[static_cast<int16_t>(10000 + i)] = imported_release(i);
  }
  return r;
}

// What the import told its user.
enum class Told { kDone, kFailed, kNotKnown, kEnded };

Told import_once(FileIo& io, DeviceErrors& device) {
  try {
    AlbumImport import(io, device, "");
    for (int16_t i = 0; i < imported_albums(); ++i) {
      import.add(imported_album(i), imported_release(i));
    }
    import.commit(static_cast<int16_t>(10000 + imported_albums() - 1));
  } catch (const FileError& e) {
    if (!e.outcome_unknown) return Told::kFailed;
    const auto lines = fatal_stop_lines(e, "", io);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "IT IS NOT KNOWN WHETHER THE CHANGE WAS MADE: RUN kvtrack-util check"),
              lines.end());
    return Told::kNotKnown;
  } catch (const ProgramEnd&) {
    return Told::kEnded;
  }
  return Told::kDone;
}

int16_t stored_counter(MemoryFileIo& disk) {
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  Catalogue c(disk, "", fatal, device);
  c.GET(DataFileId::kControl, 1);
  return c.control.LASTTAPE;
}

// The same at each write of NAMEKEY's file during an ADD in name order (the form's browsing
// order), its end and beginning marks worked out again after the album is written: each write a
// leaf let go, refused, leaves the ADD done (the key held in memory) or refused with nothing
// stored, and the next run finds it so.
TEST(KeyFileWrite, EachLeafLetGoDuringAnAddInNameOrderLeavesItWholeOrAbsent) {
  auto spread = [](int i) {
    return album(static_cast<int16_t>(i), "GROUP " + std::to_string((i * 7919) % 30011));
  };
  Files base;
  Albums model;
  {
    testing::MemoryCatalogue m;
    for (int i = 1; i <= 12000; ++i) {
      m.c().album = model[static_cast<int16_t>(i)] = spread(i);
      ASSERT_EQ(m.c().ADD(kAlbum), 0);
    }
    m.c().close_all();
    base = files_of(m.io);
  }
  // Among the names of the middle of the key: its leaf and the last are read anew.
  const AlbumRecord added = album(20000, "GROUP 5 ADDED");
  int points = 0, done = 0;
  for (int nth = 1;; ++nth) {
    MemoryFileIo disk;
    load(disk, base);
    FaultingFileIo io(disk);
    RetryingDeviceErrors device;
    RecordingFatalStop fatal;
    int code = -1;
    {
      Catalogue c(io, "", fatal, device);
      fatal.catalogue = &c;
      ASSERT_EQ(c.SET(KeyId::kNAMEKEY), 0);
      ASSERT_EQ(c.NEXT(kAlbum), 0);  // a position in the first leaf
      // The leaves of the names GROUP 1... and GROUP 2... changed: more than the cache holds, and
      // the leaves of the rest of the key leave it.
      for (int i = 2; i <= 12000; i += 5) {
        const char first_digit = spread(i).NAME.trimmed()[6];
        if (first_digit != '1' && first_digit != '2') continue;
        get_tape(c, static_cast<int16_t>(i));
        c.album.ALBUM.assign("CHANGED");
        ASSERT_EQ(c.PUT(kAlbum), 0);
      }
      io.arm({FaultKind::kEnospcInPlace, nth, false, "KVTRACK.K02"});
      c.album = added;
      code = c.ADD(kAlbum);
      io.disarm();
      c.close_all();
    }
    if (!io.struck()) break;
    ++points;
    const std::string where = "write " + std::to_string(nth) + " of KVTRACK.K02";
    EXPECT_TRUE(fatal.stops.empty()) << where;
    EXPECT_TRUE(code == err::kOk || code == err::kFileSpace) << where << ": " << code;
    done += code == err::kOk;
    disk.kill_process();
    RecordingFatalStop next;
    const Albums found = reopen_and_read(disk, next);
    ASSERT_TRUE(next.stops.empty()) << where;
    EXPECT_EQ(found.count(added.TAPENUM), code == err::kOk ? 1u : 0u) << where;
    EXPECT_EQ(found.size(), model.size() + (code == err::kOk ? 1 : 0)) << where;
    EXPECT_EQ(check_problem(disk), "") << where;
    if (HasFailure()) return;
  }
  std::cout << "  an ADD in name order, NAMEKEY's leaves let go: " << points << " writes, " << done
            << " done\n";
  EXPECT_GT(done, 0) << "no write was refused after the album was written";
}

// The rewrite of the counter after the form's ADD refused in place (the album is stored by then):
// it is left to the end of the run, which raises the counter to the tapes the run stored, and
// the next ADD of the run is offered the number after the album's, not the album's again.
TEST(FormAdd, ACounterRewriteRefusedInPlaceIsLeftToTheEndOfTheRun) {
  MemoryFileIo disk;
  load(disk, base_files(false));
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  const int16_t first = static_cast<int16_t>(base_albums() + 1);
  {
    Catalogue c(disk, "", fatal, device);
    fatal.catalogue = &c;
    c.SET(KeyId::kNAMEKEY);
    ASSERT_EQ(c.GET(DataFileId::kControl, 1), 0);
    ASSERT_EQ(c.control.LASTTAPE + 1, first);
    // The counter's in-use mark is its first write; the rewrite after the ADD its second.
    disk.inject({MemoryFileIo::Call::kWrite, "CONTROL.DAT", 1, 1, ENOSPC});
    c.album = album(first, "STORED");
    ASSERT_EQ(c.ADD(kAlbum), 0);
    c.SET(kAlbum);
    c.control.LASTTAPE = first;
    EXPECT_EQ(c.PUT(DataFileId::kControl), 0) << c.last_error();
    ASSERT_EQ(c.GET(DataFileId::kControl, 1), 0);
    EXPECT_EQ(c.control.LASTTAPE, first) << "the counter as the end of the run stores it";
    c.album = album(static_cast<int16_t>(first + 1), "NEXT");
    EXPECT_EQ(c.ADD(kAlbum), 0) << c.last_error();
    c.close_all();
  }
  EXPECT_TRUE(fatal.stops.empty());
  EXPECT_NE(disk.file("KVTRACK.ERR")->find("THE COUNTER IS WRITTEN AT THE END OF THE RUN"),
            std::string::npos);
  EXPECT_EQ(stored_counter(disk), first + 1);  // the highest tape the run stored
  EXPECT_EQ(check_problem(disk), "");
}

// Every call of an import (its open, its batch, the key files built anew, the counter, the
// releases of its albums and the commit) under every fault, into a catalogue without KVTRACK.RID
// and into one with it: the import is whole or absent, each album with its release; whole when
// it was told done, absent when it was told failed; either only when the user was told that
// nobody knows (or ABORTed).
TEST(FaultSweep, EveryFaultPointLeavesAnImportWholeOrAbsent) {
  const Albums before = base_model();
  Albums after = before;
  for (int16_t i = 0; i < imported_albums(); ++i) after[10000 + i] = imported_album(i);
  int total = 0, not_known = 0;
  for (const bool base_releases : {false, true}) {
    const Files clean = base_releases ? with_base_releases(base_files(false)) : base_files(false);
    for (const Fault& fault : kFaults) {
      int points = 0;
      for (int nth = 1;; ++nth) {
        const std::string where = std::string("import") +
                                  (base_releases ? " beside releases, " : ", ") + fault.name +
                                  ", call " + std::to_string(nth);
        MemoryFileIo disk;
        load(disk, clean);
        FaultingFileIo io(disk);
        RetryingDeviceErrors device;
        device.abort_after = fault.abort_after;
        io.arm({fault.kind, nth, fault.persistent});
        const Told told = import_once(io, device);
        if (!io.struck()) break;
        ++points;
        disk.kill_process();
        RecordingFatalStop fatal;
        const Albums found = reopen_and_read(disk, fatal);
        ASSERT_TRUE(fatal.stops.empty())
            << where << ": the next run stops: " << fatal.stops[0].lines[0];
        disk.kill_process();
        const std::string call = io.struck_call();
        EXPECT_EQ(check_problem(disk), "") << where << " (" << call << ")";
        EXPECT_TRUE(found == before || found == after) << where << " (" << call << "): a part";
        if (told == Told::kDone) {
          EXPECT_TRUE(found == after) << where << " (" << call << "): told done";
        }
        if (told == Told::kFailed) {
          EXPECT_TRUE(found == before) << where << " (" << call << "): told failed, but applied";
        }
        not_known += told == Told::kNotKnown;
        EXPECT_GE(stored_counter(disk), found.rbegin()->first) << where;
        EXPECT_TRUE(releases_held(disk) == releases_of(base_releases, found == after))
            << where << " (" << call << "): releases and albums apart";
        if (HasFailure()) return;
      }
      std::cout << "  import" << (base_releases ? " beside releases" : "") << " | " << fault.name
                << " | " << points << "\n";
      total += points;
    }
  }
  std::cout << "  import total " << total << ", " << not_known
            << " told that the outcome is not known\n";
  EXPECT_GT(total, 0);
}

// An import whose releases were put down but whose commit never reached the disk, as a kill or a
// power cut leaves it: the batch uncommitted, its releases pending in KVTRACK.RID.
Files interrupted_import() {
  MemoryFileIo disk;
  load(disk, with_base_releases(base_files(false)));
  std::vector<DiskState> album_syncs;
  FaultingFileIo io(disk, [&](const std::string& path, const DiskState& state) {
    if (path == album_file_declaration().name) album_syncs.push_back(state);
  });
  RetryingDeviceErrors device;
  {
    AlbumImport import(io, device, "");
    for (int16_t i = 0; i < imported_albums(); ++i) {
      import.add(imported_album(i), imported_release(i));
    }
    import.commit(static_cast<int16_t>(10000 + imported_albums() - 1));
  }
  // At the commit's sync (the last of the album file's) its header write is lost: the batch is
  // written and synced, the releases pending and synced before it.
  std::mt19937 unused;
  return after_cut(album_syncs.back(), CutKind::kDropAll, unused);
}

// Every call of the recovery that drops such an import, under every fault: whether the run that
// recovers goes on, stops or is ABORTed, the next run finds the catalogue as it was before the
// import, with the releases it held then and none of the import's.
TEST(FaultSweep, EveryFaultPointOfARecoveryThatDropsAnImportDropsItsReleases) {
  const Files interrupted = interrupted_import();
  {
    MemoryFileIo disk;
    load(disk, interrupted);
    RetryingDeviceErrors device;
    ASSERT_EQ(read_release_file(disk, device, "").pending.size(),
              static_cast<size_t>(imported_albums()));
  }
  int total = 0;
  for (const Fault& fault : kFaults) {
    int points = 0;
    for (int nth = 1;; ++nth) {
      const std::string where =
          std::string("recovery, ") + fault.name + ", call " + std::to_string(nth);
      MemoryFileIo disk;
      load(disk, interrupted);
      FaultingFileIo io(disk);
      {
        RetryingDeviceErrors device;
        device.abort_after = fault.abort_after;
        RecordingFatalStop fatal;
        io.arm({fault.kind, nth, fault.persistent});
        try {
          Catalogue c(io, "", fatal, device);
          fatal.catalogue = &c;
          c.SET(KeyId::kNAMEKEY);
          fatal.catalogue = nullptr;
        } catch (const ProgramEnd&) {
        }
      }
      if (!io.struck()) break;
      ++points;
      disk.kill_process();
      RecordingFatalStop fatal;
      const Albums found = reopen_and_read(disk, fatal);
      ASSERT_TRUE(fatal.stops.empty()) << where << ": the next run stops";
      disk.kill_process();
      EXPECT_TRUE(found == base_model()) << where << ": " << found.size() << " albums";
      EXPECT_EQ(check_problem(disk), "") << where;
      EXPECT_TRUE(releases_held(disk) == releases_of(true, false)) << where;
      if (HasFailure()) return;
    }
    std::cout << "  recovery of an interrupted import | " << fault.name << " | " << points << "\n";
    total += points;
  }
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace kv::reliability
