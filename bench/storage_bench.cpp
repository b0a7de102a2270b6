// The keyed file manager against SQLite 3, side by side in one process, interleaved, on real
// files in a directory of the caller's choosing (warm page cache: every file is read or written
// just before it is measured). Both keep an album with a unique integer key and a 60-byte text
// key whose ties stay in the order added; both survive kill -9 after every operation (SQLite: WAL,
// synchronous=OFF, autocommit; a second SQLite row loads in one transaction); page size 4096 and
// 1 MiB of page cache each (the manager: 128 pages per key file).
//
//   storage_bench DIRECTORY SIZE REPEATS      prints one tab-separated line per phase and run
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "data/declarations.h"
#include "data/record_access.h"
#include "engine/keyed_file.h"
#include "platform/program_end.h"
#include "tests/support/error_doubles.h"

namespace kvbench {
namespace {

namespace fs = std::filesystem;

// The albums of a run: tape numbers in random order, names from 5,000 groups of 20 albums.
struct Workload {
  std::vector<kv::AlbumRecord> albums;
  std::vector<int16_t> lookups;  // random held tape numbers
  std::vector<int16_t> changes;  // distinct held tape numbers, for PUT and then DELETE

  // The generator is seeded by the caller, so one seed and size give both engines the same albums,
  // lookups and changes. The size must be at least 1, because the lookups are drawn by a remainder
  // on the number of tapes.
  Workload(int size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int16_t> tapes;
    // At 65536 the numbers run from -32768 to 32767, the whole int16_t range. Smaller sizes start
    // at 1, and past 32767 the cast goes on at -32768, so the numbers stay distinct either way.
    const int first = size == 65536 ? -32768 : 1;
    for (int i = 0; i < size; ++i) tapes.push_back(static_cast<int16_t>(first + i));
    std::shuffle(tapes.begin(), tapes.end(), rng);
    for (int16_t t : tapes) {
      kv::AlbumRecord r;
      r.TAPENUM = t;
      r.NAME.assign("GROUP " + std::to_string(rng() % 5000));
      r.ALBUM.assign("ALBUM " + std::to_string(rng() % 20));
      r.ORDERNUM.assign("CS-" + std::to_string(10000 + rng() % 90000));
      r.YEARREL = static_cast<int16_t>(1950 + rng() % 70);
      r.REORDER.assign(rng() % 2 ? "Y" : "N");
      albums.push_back(r);
    }
    // Drawn with replacement: a tape can come up more than once, and a small album still gets
    // 20000 lookups.
    for (int i = 0; i < 20000; ++i) lookups.push_back(tapes[rng() % tapes.size()]);
    // Shuffled again so that the prefix taken next is a sample without repeats, in an order
    // unrelated to the order of loading. With 1000 tapes all 1000 are changed, with 20000 only
    // 5000.
    std::shuffle(tapes.begin(), tapes.end(), rng);
    changes.assign(tapes.begin(), tapes.begin() + std::min<size_t>(5000, tapes.size()));
  }
};

// The mask keeps the number within 0 to 4095 for negative tapes too: tape 1 gives 7919 & 0xFFF =
// 3823, tape -1 gives 273. "RENAMED" sorts after the "GROUP" names of the load, so the new name
// moves the album's entry to another part of the name order.
std::string renamed(int16_t tape) {
  return "RENAMED " + std::to_string((tape * 7919) & 0xFFF);
}

// ---- the keyed file manager, through the record operations ----

class Manager {
 public:
  explicit Manager(std::string dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    kv::KeyedFile::create(kv::system_file_io(), retry_, dir_, kv::album_file_declaration());
    kv::KeyedFile::create(kv::system_file_io(), retry_, dir_, kv::control_file_declaration());
    open();
  }
  void open() { c_ = std::make_unique<kv::Catalogue>(kv::system_file_io(), dir_, stop_, retry_); }
  // Leaves c_ null, so no record operation may be called until open() has made a new Catalogue.
  void close() {
    c_->close_all();
    c_.reset();
  }
  void add(const kv::AlbumRecord& r) {
    c_->album = r;
    if (c_->ADD(kv::DataFileId::kAlbum) != 0) std::abort();
  }
  void first_use() {  // what the program does first: the files opened, one album found
    c_->SET(kv::KeyId::kNAMEKEY);
    c_->album.TAPENUM = 1;
    c_->GET(kv::DataFileId::kAlbum, kv::KeyId::kTAPEKEY);
  }
  // The loop ends at end of file or at the first NEXT that fails, so a failure shows up only as a
  // short count, which run_once compares with the number of albums loaded.
  long scan() {
    long n = 0;
    c_->SET(kv::KeyId::kNAMEKEY);
    while (!c_->EOF_(kv::DataFileId::kAlbum) && c_->NEXT(kv::DataFileId::kAlbum) == 0) ++n;
    return n;
  }
  void get(int16_t tape) {
    c_->album.TAPENUM = tape;
    if (c_->GET(kv::DataFileId::kAlbum, kv::KeyId::kTAPEKEY) != 0) std::abort();
  }
  // The album is read first so that the record buffer holds its other fields; only NAME is then
  // replaced before PUT, which makes this a read and a write per operation.
  void put_moving(int16_t tape) {
    get(tape);
    c_->album.NAME.assign(renamed(tape));
    if (c_->PUT(kv::DataFileId::kAlbum) != 0) std::abort();
  }
  void remove(int16_t tape) {
    get(tape);
    if (c_->DELETE(kv::DataFileId::kAlbum) != 0) std::abort();
  }
  // With the catalogue closed: both key files built again from the data file.
  void rebuild_keys() {
    kv::KeyedFile file(kv::system_file_io(), retry_, dir_, kv::album_file_declaration());
    for (size_t k = 0; k < file.key_count(); ++k) {
      // Taken as a copy before the rebuild, so each key is built again with the attributes it
      // already had.
      kv::KeyAttributes a = file.key(k).attributes();
      file.rebuild_key(k, a);
    }
    file.close(true);
  }
  // Adds up file lengths. A missing file makes file_size throw, so all four must exist by the time
  // a phase is reported.
  uint64_t bytes_on_disk() const {
    uint64_t n = 0;
    for (const char* f : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"}) {
      n += fs::file_size(dir_ + "/" + f);
    }
    return n;
  }

 private:
  std::string dir_;
  kv::testing::ExitingFatalStop stop_;
  kv::testing::RetryingDeviceErrors retry_;
  // Declared last so that it is destroyed first: the Catalogue is handed stop_ and retry_ and must
  // not outlive them.
  std::unique_ptr<kv::Catalogue> c_;
};

// ---- SQLite ----

void check(int rc, sqlite3* db, const char* what) {
  // Row and done are ordinary results of a step, so they pass along with OK. Any other code ends
  // the process with status 4, which is why callers don't handle errors themselves.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::exit(4);
  }
}

// Owns one prepared statement and finalizes it on destruction. It must be gone before its
// connection is closed.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    check(sqlite3_prepare_v2(db, sql, -1, &s_, nullptr), db, sql);
  }
  ~Statement() { sqlite3_finalize(s_); }
  sqlite3_stmt* get() { return s_; }
  int step() {
    int rc = sqlite3_step(s_);
    check(rc, db_, sqlite3_sql(s_));
    return rc;
  }
  // The result is not looked at because sqlite3_reset only repeats the error of the last step,
  // which step() has already checked. Bindings survive a reset.
  void reset() { sqlite3_reset(s_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

// Statements used per operation are prepared at first use and kept until close(), so preparing
// them is paid once per opening and falls inside the phase that first needs them.
class Sqlite {
 public:
  // path_ is built from dir_, not from the parameter, which has been moved from by then; this
  // relies on dir_ being declared before path_. The directory must hold no earlier database, or
  // CREATE TABLE fails and ends the process.
  Sqlite(std::string dir, bool one_transaction)
      : dir_(std::move(dir)), path_(dir_ + "/albums.db"), one_transaction_(one_transaction) {
    fs::create_directories(dir_);
    open();
    exec(
        "CREATE TABLE album(tapenum INTEGER NOT NULL, name TEXT NOT NULL, album TEXT NOT NULL,"
        " ordernum TEXT NOT NULL, yearrel INTEGER NOT NULL, reorder TEXT NOT NULL)");
    // tapenum is not the table's primary key, so the rows sit under a hidden rowid and both keys
    // are separate indexes, much as the manager has a data file and two key files.
    exec("CREATE UNIQUE INDEX tapekey ON album(tapenum)");
    exec("CREATE INDEX namekey ON album(name, album)");  // rowid after: ties in insertion order
  }
  ~Sqlite() { close(); }
  void open() {
    check(sqlite3_open(path_.c_str(), &db_), db_, "open");
    // Must come before the switch to WAL, since the page size can't be changed in that mode. Page
    // size and WAL stay with the database, but the two settings after them belong to the
    // connection and have to be made at each opening.
    exec("PRAGMA page_size=4096");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
    // A negative value counts KiB: 1024 KiB is 256 pages of 4096, equal to the manager's two key
    // files at 128 pages each.
    exec("PRAGMA cache_size=-1024");
  }
  // The statements go first, because sqlite3_close refuses with SQLITE_BUSY while any is left
  // unfinalized. Clearing db_ makes a second call harmless, as when the destructor runs after an
  // explicit close.
  void close() {
    insert_.reset();
    by_tape_.reset();
    update_.reset();
    delete_.reset();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }
  void begin_load() {
    if (one_transaction_) exec("BEGIN");
  }
  void end_load() {
    if (one_transaction_) exec("COMMIT");
  }
  void add(const kv::AlbumRecord& r) {
    if (!insert_)
      insert_ = std::make_unique<Statement>(db_, "INSERT INTO album VALUES(?,?,?,?,?,?)");
    sqlite3_stmt* s = insert_->get();
    sqlite3_bind_int(s, 1, r.TAPENUM);
    // SQLITE_STATIC lets SQLite read straight from the record, so r has to stay alive until the
    // step is done. The pointers remain bound afterwards, but each add binds all six again before
    // stepping.
    sqlite3_bind_text(s, 2, r.NAME.data(), 30, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, r.ALBUM.data(), 30, SQLITE_STATIC);
    sqlite3_bind_text(s, 4, r.ORDERNUM.data(), 12, SQLITE_STATIC);
    sqlite3_bind_int(s, 5, r.YEARREL);
    sqlite3_bind_text(s, 6, r.REORDER.data(), 1, SQLITE_STATIC);
    insert_->step();
    insert_->reset();
  }
  void first_use() {
    get_row(1, false);
    // Steps to the first row in name order only; leaving the function finalizes the statement and
    // ends the read.
    Statement scan(db_, "SELECT * FROM album ORDER BY name, album");
    scan.step();
  }
  long scan() {
    long n = 0;
    Statement scan(db_,
                   "SELECT tapenum, name, album, ordernum, yearrel, reorder FROM album"
                   " ORDER BY name, album");
    kv::AlbumRecord r;
    while (scan.step() == SQLITE_ROW) {
      // Each row is decoded into a record so that fetching the columns is part of the measured
      // time, not just moving the cursor.
      read_row(scan.get(), r);
      ++n;
    }
    return n;
  }
  void get(int16_t tape) { get_row(tape, true); }
  void put_moving(int16_t tape) {
    if (!update_)
      update_ = std::make_unique<Statement>(db_, "UPDATE album SET name=? WHERE tapenum=?");
    std::string name = renamed(tape);
    // Padded to the full 30 bytes like the names bound in add(), so that renamed and loaded names
    // compare by the same width.
    name.resize(30, ' ');
    // SQLITE_TRANSIENT makes SQLite take its own copy: the local string dies on return while the
    // binding stays on the kept statement.
    sqlite3_bind_text(update_->get(), 1, name.data(), 30, SQLITE_TRANSIENT);
    sqlite3_bind_int(update_->get(), 2, tape);
    update_->step();
    update_->reset();
  }
  void remove(int16_t tape) {
    if (!delete_) delete_ = std::make_unique<Statement>(db_, "DELETE FROM album WHERE tapenum=?");
    sqlite3_bind_int(delete_->get(), 1, tape);
    delete_->step();
    delete_->reset();
  }
  // Rebuilds both indexes of the table, tapekey and namekey, as the manager rebuilds both its
  // keys.
  void rebuild_keys() { exec("REINDEX album"); }
  // Counts whatever is in the directory, so while the connection is open the write-ahead log and
  // its shared-memory file are included.
  uint64_t bytes_on_disk() const {
    uint64_t n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) n += e.file_size();
    return n;
  }

 private:
  void exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_, sql); }
  // Goes by column position, so a query passed here must give the six columns in the table's
  // order. The text pointers last only until the statement is stepped, reset or finalized.
  static void read_row(sqlite3_stmt* s, kv::AlbumRecord& r) {
    r.TAPENUM = static_cast<int16_t>(sqlite3_column_int(s, 0));
    r.NAME.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    r.ALBUM.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
    r.ORDERNUM.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
    r.YEARREL = static_cast<int16_t>(sqlite3_column_int(s, 4));
    r.REORDER.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 5)));
  }
  void get_row(int16_t tape, bool must_find) {
    if (!by_tape_)
      by_tape_ = std::make_unique<Statement>(db_, "SELECT * FROM album WHERE tapenum=?");
    sqlite3_bind_int(by_tape_->get(), 1, tape);
    int rc = by_tape_->step();
    if (must_find && rc != SQLITE_ROW) std::abort();
    if (rc == SQLITE_ROW) {
      kv::AlbumRecord r;
      read_row(by_tape_->get(), r);
    }
    // Ends the read. A statement left on its row would keep its read transaction open, and with it
    // an old snapshot that holds back WAL checkpoints.
    by_tape_->reset();
  }

  std::string dir_, path_;
  bool one_transaction_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> insert_, by_tape_, update_, delete_;
};

// ---- the floor: one pwrite of one 128-byte slot per operation, appending ----

void pwrite_floor(const std::string& dir, int count) {
  std::string path = dir + "/floor.bin";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  char slot[128] = {1};
  for (int i = 0; i < count; ++i) {
    // Slots start at byte 4096, so slot 3 goes to 4096 + 3 * 128 = 4480. A failed open also ends
    // here, since writing to descriptor -1 returns -1.
    if (pwrite(fd, slot, sizeof slot, 4096 + static_cast<off_t>(i) * 128) != 128) std::abort();
  }
  ::close(fd);
  fs::remove(path);
}

// The order of the fields must match the header line printed by main.
void report(const char* phase, const char* engine, int size, int run, long ops, const Cost& c,
            uint64_t disk_bytes) {
  std::printf("%s\t%s\t%d\t%d\t%ld\t%.6f\t%llu\t%llu\t%llu\t%ld\t%llu\n", phase, engine, size, run,
              ops, c.seconds, static_cast<unsigned long long>(c.bytes_written),
              static_cast<unsigned long long>(c.read_calls),
              static_cast<unsigned long long>(c.write_calls), c.peak_rss_kib,
              static_cast<unsigned long long>(disk_bytes));
  // Flushed line by line because std::abort, used by later checks, need not write out buffered
  // output.
  std::fflush(stdout);
}

template <typename Engine>
void load(Engine& e, const Workload& w) {
  for (const auto& r : w.albums) e.add(r);
}

// One run: every phase for the manager, then the same phase for SQLite.
void run_once(const std::string& dir, int size, int run) {
  Workload w(size, static_cast<unsigned>(run + 1));
  const long n = static_cast<long>(w.albums.size());
  const std::string tag = std::to_string(size) + "/" + std::to_string(run);
  // Whatever the directory held is deleted, so it must be one kept for the benchmark.
  fs::remove_all(dir);
  fs::create_directories(dir);
  Manager m(dir + "/kv");
  Sqlite s(dir + "/sqlite", false);
  // Runs the manager first, then SQLite, and takes the disk size after each measurement so that
  // the directory lookups aren't timed. The label for size 1000, run 2 reads "open/kv/1000/2".
  auto both = [&](const char* phase, long ops, const std::function<void()>& on_m,
                  const std::function<void()>& on_s) {
    Cost cm = measure(std::string(phase) + "/kv/" + tag, on_m);
    report(phase, "kv", size, run, ops, cm, m.bytes_on_disk());
    Cost cs = measure(std::string(phase) + "/sqlite/" + tag, on_s);
    report(phase, "sqlite", size, run, ops, cs, s.bytes_on_disk());
  };
  Cost floor =
      measure("pwrite_floor/pwrite/" + tag, [&] { pwrite_floor(dir, static_cast<int>(n)); });
  report("pwrite_floor", "pwrite", size, run, n, floor, 0);
  both(
      "bulk_add", n, [&] { load(m, w); }, [&] { load(s, w); });
  {
    // A database of its own, so the main one is still loaded by autocommit; it is closed at the
    // end of this block, before the later phases.
    Sqlite txn(dir + "/sqlite-txn", true);
    Cost ct = measure("bulk_add_one_txn/sqlite/" + tag, [&] {
      txn.begin_load();
      load(txn, w);
      txn.end_load();
    });
    report("bulk_add_one_txn", "sqlite", size, run, n, ct, txn.bytes_on_disk());
  }
  // Both are closed so that the next phase times a real opening, with the engines' own page caches
  // empty.
  m.close();
  s.close();
  both(
      "open", 1,
      [&] {
        m.open();
        m.first_use();
      },
      [&] {
        s.open();
        s.first_use();
      });
  long scanned_m = 0, scanned_s = 0;
  both(
      "scan_namekey", n, [&] { scanned_m = m.scan(); }, [&] { scanned_s = s.scan(); });
  // Guards the comparison: a scan that missed or repeated albums would make its time meaningless.
  if (scanned_m != n || scanned_s != n) std::abort();
  both(
      "get_tapekey", static_cast<long>(w.lookups.size()),
      [&] {
        for (int16_t t : w.lookups) m.get(t);
      },
      [&] {
        for (int16_t t : w.lookups) s.get(t);
      });
  both(
      "put_moving_namekey", static_cast<long>(w.changes.size()),
      [&] {
        for (int16_t t : w.changes) m.put_moving(t);
      },
      [&] {
        for (int16_t t : w.changes) s.put_moving(t);
      });
  // Deletes the tapes just renamed, so it has to follow that phase; its entries are taken out from
  // their new places in the name order.
  both(
      "delete", static_cast<long>(w.changes.size()),
      [&] {
        for (int16_t t : w.changes) m.remove(t);
      },
      [&] {
        for (int16_t t : w.changes) s.remove(t);
      });
  m.close();  // the run's changes synced before the rebuild is timed
  // The operations are the albums left after the deletes: 20000 loaded less 5000 gives 15000, and
  // a size of 5000 or less gives 0.
  both(
      "rebuild_keys", n - static_cast<long>(w.changes.size()), [&] { m.rebuild_keys(); },
      [&] { s.rebuild_keys(); });
  s.close();
}

}  // namespace
}  // namespace kvbench

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: storage_bench DIRECTORY SIZE REPEATS\n");
    return 2;
  }
  // atoi turns text that is no number into 0; with 0 repeats just the header is printed, and the
  // directory is still removed at the end.
  const int size = std::atoi(argv[2]), repeats = std::atoi(argv[3]);
  std::printf(
      "phase\tengine\tsize\trun\tops\tseconds\tbytes_written\tread_calls\twrite_calls"
      "\tpeak_rss_kib\tdisk_bytes\n");
  for (int run = 0; run < repeats; ++run) kvbench::run_once(argv[1], size, run);
  std::filesystem::remove_all(argv[1]);
  return 0;
}
