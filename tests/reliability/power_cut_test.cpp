// The simulated power cut: a scripted session of adds, changes that move NAMEKEY entries,
// deletes, tape numbers given up and taken again, normal ends, killed runs and the recovery
// after them. At every sync point the state of the disk is taken; from each, the writes not yet
// synced are dropped, kept, or torn at 512-byte boundaries. The catalogue the cut leaves must
// open without a stop, check sound, and hold every album as it was synced unless the album was
// changed since, in which case it holds one of the values it had.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "tests/reliability/catalogue_state.h"
#include "tests/support/faulting_file_io.h"

namespace kv::reliability {
namespace {

using testing::after_cut;
using testing::CutKind;
using testing::DiskState;
using testing::FaultingFileIo;
using testing::PendingWrite;

using testing::album;
using testing::RecordingFatalStop;
using testing::RetryingDeviceErrors;
constexpr auto kAlbum = DataFileId::kAlbum;
using Value = std::optional<AlbumRecord>;  // nothing: not held

// What may be found for each tape number after a cut at one sync point.
struct SyncPoint {
  DiskState disk;
  std::string label;
  Albums synced;                                // as of the last sync of the album file
  std::map<int16_t, std::vector<Value>> since;  // every value given since, the running one too
};

class Session {
 public:
  Session()
      : io_(make_disk(), [this](const std::string& p, const DiskState& d) { on_sync(p, d); }) {
    open();
  }
  ~Session() { catalogue_.reset(); }

  const std::vector<SyncPoint>& points() const { return points_; }

  void run(std::mt19937& rng, int phases, int changes_per_phase) {
    for (int phase = 0; phase < phases; ++phase) {
      for (int i = 0; i < changes_per_phase; ++i) change(rng);
      if (phase % 3 == 0) {
        label_ = "normal end";
        catalogue_->close_all();
        open();
      } else if (phase % 3 == 1) {
        io_.kill_process();  // a killed run: the next open recovers and rebuilds the keys
        catalogue_.reset();
        open();
        label_ = "recovery";
        catalogue_->SET(KeyId::kNAMEKEY);
        catalogue_->album.TAPENUM = 1;
        catalogue_->GET(kAlbum, KeyId::kTAPEKEY);
      }
    }
    label_ = "normal end";
    catalogue_->close_all();
  }

 private:
  static MemoryFileIo& make_disk() {
    static thread_local std::unique_ptr<MemoryFileIo> keep;
    keep = std::make_unique<MemoryFileIo>();
    testing::create_catalogue(*keep);
    return *keep;
  }

  void open() {
    catalogue_.reset();
    catalogue_ = std::make_unique<Catalogue>(io_, "", fatal_, device_);
    fatal_.catalogue = catalogue_.get();
  }

  void on_sync(const std::string& path, const DiskState& disk) {
    points_.push_back({disk, label_ + ", sync of " + path, synced_, since_});
    if (path != "KVTRACK.DAT") return;
    synced_ = completed_;
    since_.clear();
    if (running_) since_[running_->first].push_back(running_->second);
  }

  // The running operation is to give `tape` this value.
  void begin(int16_t tape, Value value, const char* what) {
    label_ = what;
    running_ = {tape, value};
    since_[tape].push_back(value);
  }
  void done() {
    auto [tape, value] = *running_;
    if (value) {
      completed_[tape] = *value;
    } else {
      completed_.erase(tape);
    }
    running_.reset();
  }

  void change(std::mt19937& rng) {
    Catalogue& c = *catalogue_;
    const int16_t tape = static_cast<int16_t>(1 + rng() % 120);
    const int pick = static_cast<int>(rng() % 10);
    auto held = completed_.find(tape);
    if (held == completed_.end()) {
      AlbumRecord r = album(tape, "GROUP " + std::to_string(rng() % 30), std::to_string(rng()));
      begin(tape, r, "ADD");
      c.album = r;
      ASSERT_EQ(c.ADD(kAlbum), 0);
    } else if (pick < 6) {
      c.album.TAPENUM = tape;
      ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
      AlbumRecord r = c.album;
      r.NAME.assign("MOVED " + std::to_string(rng() % 30));
      begin(tape, r, "PUT");
      c.album = r;
      ASSERT_EQ(c.PUT(kAlbum), 0);
    } else {
      c.album.TAPENUM = tape;
      ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
      begin(tape, std::nullopt, "DELETE");
      ASSERT_EQ(c.DELETE(kAlbum), 0);
    }
    done();
  }

  FaultingFileIo io_;
  RetryingDeviceErrors device_;
  RecordingFatalStop fatal_;
  std::unique_ptr<Catalogue> catalogue_;
  std::vector<SyncPoint> points_;
  std::string label_ = "open";
  Albums completed_, synced_;
  std::map<int16_t, std::vector<Value>> since_;
  std::optional<std::pair<int16_t, Value>> running_;
};

Value value_in(const Albums& albums, int16_t tape) {
  auto it = albums.find(tape);
  return it == albums.end() ? Value{} : Value{it->second};
}

void expect_survives(const SyncPoint& point, const Files& files, const std::string& where) {
  MemoryFileIo disk;
  load(disk, files);
  RecordingFatalStop fatal;
  const Albums found = reopen_and_read(disk, fatal);
  ASSERT_TRUE(fatal.stops.empty()) << where << ": the next open stops: " << fatal.stops[0].lines[0];
  EXPECT_EQ(check_problem(disk), "") << where;
  std::set<int16_t> tapes;
  for (const auto& m : {point.synced, found}) {
    for (const auto& [t, r] : m) tapes.insert(t);
  }
  for (const auto& [t, values] : point.since) tapes.insert(t);
  for (int16_t t : tapes) {
    std::vector<Value> allowed{value_in(point.synced, t)};
    if (point.since.count(t)) {
      const auto& more = point.since.at(t);
      allowed.insert(allowed.end(), more.begin(), more.end());
    }
    Value now = value_in(found, t);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), now), allowed.end())
        << where << ": tape " << t
        << (now ? " holds a value it never had synced or since" : " lost though it was synced");
  }
}

TEST(PowerCut, EverySyncPointOpensWithEverySyncedAlbum) {
  const int phases = long_mode() ? 30 : 9, changes = long_mode() ? 120 : 50;
  const int torn_variants = long_mode() ? 24 : 4;
  Session session;
  std::mt19937 rng(7);
  session.run(rng, phases, changes);
  ASSERT_FALSE(HasFatalFailure());
  const auto& points = session.points();
  int cuts = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string where = "sync point " + std::to_string(i) + " (" + points[i].label + ")";
    std::mt19937 tear(static_cast<unsigned>(i));
    expect_survives(points[i], after_cut(points[i].disk, CutKind::kDropAll, tear),
                    where + ", dropped");
    expect_survives(points[i], after_cut(points[i].disk, CutKind::kKeepAll, tear),
                    where + ", kept");
    cuts += 2;
    for (int v = 0; v < torn_variants; ++v, ++cuts) {
      expect_survives(points[i], after_cut(points[i].disk, CutKind::kRandomTorn, tear),
                      where + ", torn " + std::to_string(v));
    }
    if (HasFailure()) return;
  }
  std::cout << points.size() << " sync points, " << cuts << " cuts\n";
  EXPECT_GT(points.size(), 20u);
}

// ---- a form session ----

// The form's ADD: the counter read and counted on, the album added under that number, the
// counter rewritten.
int form_add(Catalogue& c, const std::string& name) {
  if (c.GET(DataFileId::kControl, 1) != 0) return -1;
  c.control.LASTTAPE = static_cast<int16_t>(c.control.LASTTAPE + 1);
  c.album = album(c.control.LASTTAPE, name);
  if (int code = c.ADD(kAlbum)) return code;
  c.SET(kAlbum);
  return c.PUT(DataFileId::kControl);
}

// A session of the form (one ADD, or several) and its close, with a power cut at every sync
// point: the catalogue opens, checks sound, keeps every album of the run once the close has
// synced the album file, and the next ADD of the next run stores.
TEST(PowerCut, AFormSessionsCloseNeverLocksAddOut) {
  int cuts = 0, sessions = 0;
  for (int adds : {1, 3}) {
    testing::MemoryCatalogue m;
    for (int16_t t = 1; t <= 40; ++t) {
      m.c().album = album(t, "GROUP " + std::to_string(t % 7));
      ASSERT_EQ(m.c().ADD(kAlbum), 0);
    }
    m.c().close_all();
    std::vector<std::pair<std::string, DiskState>> points;
    {
      FaultingFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
        points.emplace_back(path, disk);
      });
      RetryingDeviceErrors device;
      RecordingFatalStop fatal;
      Catalogue c(io, "", fatal, device);
      fatal.catalogue = &c;
      c.SET(KeyId::kNAMEKEY);
      for (int i = 0; i < adds; ++i) ASSERT_EQ(form_add(c, "SESSION " + std::to_string(i)), 0);
      c.close_all();
    }
    ++sessions;
    for (size_t i = 0; i < points.size(); ++i) {
      std::mt19937 tear(static_cast<unsigned>(i));
      for (CutKind kind : {CutKind::kDropAll, CutKind::kKeepAll, CutKind::kRandomTorn,
                           CutKind::kRandomTorn, CutKind::kRandomTorn, CutKind::kRandomTorn}) {
        const std::string where = std::to_string(adds) + " adds, sync point " + std::to_string(i) +
                                  " (" + points[i].first + "), cut " + std::to_string(cuts);
        ++cuts;
        MemoryFileIo disk;
        load(disk, after_cut(points[i].second, kind, tear));
        EXPECT_EQ(check_problem(disk), "") << where;
        RecordingFatalStop fatal;
        RetryingDeviceErrors device;
        Catalogue c(disk, "", fatal, device);
        fatal.catalogue = &c;
        c.SET(KeyId::kNAMEKEY);
        EXPECT_EQ(form_add(c, "NEXT RUN"), 0) << where << ": " << c.last_error();
        c.close_all();
        EXPECT_TRUE(fatal.stops.empty()) << where;
        EXPECT_EQ(check_problem(disk), "") << where << ", after the next ADD";
        if (HasFailure()) return;
      }
    }
  }
  std::cout << sessions << " sessions, " << cuts << " cuts\n";
}

// ---- the upgrade in place of the previous version's headers ----

// A catalogue the previous version left (its data files of version 3), opened by a form session
// that browses by name and makes an ADD: each data file's header is written as version 4 and
// synced when the session first opens it to write, before anything else of the run. A power cut
// at every sync point: the catalogue opens, checks sound, holds every album it held and each
// record of the previous version byte for byte in its slot, each data file of version 3 or 4,
// and the next ADD stores.
TEST(PowerCut, AnUpgradeInPlaceOfThePreviousVersionsHeadersLosesNothing) {
  testing::MemoryCatalogue m;
  Albums albums;
  for (int16_t t = 1; t <= 40; ++t) {
    albums[t] = album(t, "GROUP " + std::to_string(t % 7));
    m.add({albums[t]});
  }
  m.c().close_all();
  m.catalogue.reset();
  const std::string records = m.io.file("KVTRACK.DAT")->substr(kPageSize);
  for (const char* file : {"KVTRACK.DAT", "CONTROL.DAT"}) {
    m.io.put_file(file, as_version_3(*m.io.file(file)));
  }
  std::vector<std::pair<std::string, DiskState>> points;
  {
    FaultingFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
      points.emplace_back(path, disk);
    });
    RetryingDeviceErrors device;
    RecordingFatalStop fatal;
    Catalogue c(io, "", fatal, device);
    fatal.catalogue = &c;
    c.SET(KeyId::kNAMEKEY);
    ASSERT_EQ(c.NEXT(kAlbum), 0);
    ASSERT_EQ(form_add(c, "UPGRADED"), 0);
    c.close_all();
  }
  // The first two syncs are the upgrade's, each of one write: the 64-byte header, of version 4.
  ASSERT_GE(points.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& [path, disk] = points[i];
    EXPECT_EQ(path, i == 0 ? "KVTRACK.DAT" : "CONTROL.DAT");
    const std::vector<PendingWrite>& pending = disk.at(path).pending;
    ASSERT_EQ(pending.size(), 1u) << path;
    EXPECT_EQ(pending[0].offset, 0u);
    EXPECT_EQ(pending[0].bytes.size(), kHeaderBytes);
    EXPECT_EQ(version_of(pending[0].bytes), kDataFileVersion);
  }
  int cuts = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    std::mt19937 tear(static_cast<unsigned>(i));
    for (CutKind kind : {CutKind::kDropAll, CutKind::kKeepAll, CutKind::kRandomTorn,
                         CutKind::kRandomTorn, CutKind::kRandomTorn, CutKind::kRandomTorn}) {
      const std::string where = "sync point " + std::to_string(i) + " (" + points[i].first +
                                "), cut " + std::to_string(cuts++);
      const Files files = after_cut(points[i].second, kind, tear);
      for (const char* file : {"KVTRACK.DAT", "CONTROL.DAT"}) {
        const uint16_t version = version_of(files.at(file));
        EXPECT_TRUE(version == 3 || version == kDataFileVersion) << where << ": " << file;
      }
      EXPECT_EQ(files.at("KVTRACK.DAT").substr(kPageSize, records.size()), records) << where;
      MemoryFileIo disk;
      load(disk, files);
      EXPECT_EQ(check_problem(disk), "") << where;
      RecordingFatalStop fatal;
      Albums found = reopen_and_read(disk, fatal);
      ASSERT_TRUE(fatal.stops.empty()) << where << ": " << fatal.stops[0].lines[0];
      found.erase(41);  // the session's ADD, there once its sync was made
      EXPECT_EQ(found, albums) << where;
      RetryingDeviceErrors device;
      Catalogue c(disk, "", fatal, device);
      fatal.catalogue = &c;
      c.SET(KeyId::kNAMEKEY);
      EXPECT_EQ(form_add(c, "NEXT RUN"), 0) << where << ": " << c.last_error();
      c.close_all();
      EXPECT_TRUE(fatal.stops.empty()) << where;
      EXPECT_EQ(check_problem(disk), "") << where << ", after the next ADD";
      if (HasFailure()) return;
    }
  }
  std::cout << points.size() << " sync points (2 of the upgrade), " << cuts << " cuts\n";
}

}  // namespace
}  // namespace kv::reliability
