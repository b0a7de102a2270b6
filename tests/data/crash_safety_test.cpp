// A run that dies loses at most the operation in progress; a power cut loses at most what was
// not yet synced; either way the catalogue opens whole and its keys agree with its data file.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::album;
using testing::check_catalogue_ok;
using testing::MemoryCatalogue;
constexpr auto kAlbum = DataFileId::kAlbum;

using Albums = std::map<int16_t, AlbumRecord>;

Albums read_all(Catalogue& c) {
  Albums out;
  c.SET(KeyId::kNAMEKEY);
  while (!c.EOF_(kAlbum) && c.NEXT(kAlbum) == 0) out[c.album.TAPENUM] = c.album;
  return out;
}

// One random change through the record operations, mirrored in `model`.
void random_change(Catalogue& c, Albums& model, std::mt19937& rng) {
  int16_t tape = static_cast<int16_t>(rng() % 400);
  int pick = static_cast<int>(rng() % 10);
  c.album.TAPENUM = tape;
  bool held = c.GET(kAlbum, KeyId::kTAPEKEY) == 0;
  if (!held || pick < 5) {
    if (held) return;
    c.album =
        album(tape, std::string("G").append(std::to_string(rng() % 50)), std::to_string(rng()));
    ASSERT_EQ(c.ADD(kAlbum), 0);
    model[tape] = c.album;
  } else if (pick < 8) {
    c.album.ALBUM.assign("CHANGED " + std::to_string(rng()));
    c.album.NAME.assign(std::string("H").append(std::to_string(rng() % 50)));
    ASSERT_EQ(c.PUT(kAlbum), 0);
    model[tape] = c.album;
  } else {
    ASSERT_EQ(c.DELETE(kAlbum), 0);
    model.erase(tape);
  }
}

TEST(CrashSafety, AKilledRunLosesNoCompletedOperation) {
  MemoryCatalogue m;
  Albums model;
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    int changes = static_cast<int>(rng() % 80);
    for (int i = 0; i < changes; ++i) random_change(m.c(), model, rng);
    m.io.kill_process();  // the run dies here: nothing is closed, the kernel keeps the writes
    m.reopen();
    ASSERT_EQ(read_all(m.c()), model) << "round " << round;
    m.reopen();
    ASSERT_TRUE(check_catalogue_ok(m.io)) << "round " << round;
  }
  EXPECT_TRUE(m.fatal.stops.empty());
}

void power_cuts(unsigned seed) {
  MemoryCatalogue m;
  Albums synced;  // the catalogue as last closed
  std::mt19937 rng(seed);
  for (int round = 0; round < 40; ++round) {
    Albums model = synced;
    std::map<int16_t, bool> touched;
    int changes = static_cast<int>(rng() % 60);
    for (int i = 0; i < changes; ++i) {
      Albums before = model;
      random_change(m.c(), model, rng);
      for (const auto& [t, r] : before) {
        if (!model.count(t) || !(model[t] == r)) touched[t] = true;
      }
      for (const auto& [t, r] : model) {
        if (!before.count(t)) touched[t] = true;
      }
    }
    if (rng() % 3 == 0) {
      m.c().close_all();  // a normal end: everything synced
      synced = model;
      touched.clear();
    }
    m.io.power_cut(rng);
    m.reopen();
    ASSERT_TRUE(check_catalogue_ok(m.io)) << "round " << round;
    m.reopen();
    Albums now = read_all(m.c());
    for (const auto& [t, r] : synced) {
      if (touched.count(t)) continue;
      ASSERT_TRUE(now.count(t)) << "round " << round << ": tape " << t << " lost";
      ASSERT_EQ(now[t], r) << "round " << round;
    }
    for (const auto& [t, r] : now) {
      ASSERT_TRUE(synced.count(t) || touched.count(t)) << "tape " << t << " from nowhere";
    }
    synced = now;  // what survived is the new starting point
    m.c().close_all();
    m.reopen();
  }
  EXPECT_TRUE(m.fatal.stops.empty());
}

TEST(CrashSafety, APowerCutLeavesACatalogueThatOpensWhole) {
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(seed);
    power_cuts(seed);
    if (HasFatalFailure()) return;
  }
}

TEST(CrashSafety, AnInterruptedRunIsRecoveredAndItsKeysRebuilt) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B")});
  m.io.kill_process();
  m.reopen();
  m.c().SET(KeyId::kNAMEKEY);
  m.c().NEXT(kAlbum);
  EXPECT_EQ(m.c().album.TAPENUM, 1);
  // A rebuild leaves no temporary file behind.
  for (const auto& p : m.io.paths()) EXPECT_EQ(p.find(".NEW"), std::string::npos) << p;
}

TEST(CrashSafety, ATornRecordAtTheEndIsDropped) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B")});
  m.io.kill_process();
  std::string data = *m.io.file("KVTRACK.DAT");
  m.io.put_file("KVTRACK.DAT", data.substr(0, data.size() - 50));
  m.reopen();
  EXPECT_EQ(read_all(m.c()).size(), 1u);
  m.reopen();
  EXPECT_TRUE(check_catalogue_ok(m.io));
  m.add({album(3, "C")});
  EXPECT_EQ(m.c().GET(kAlbum, 2), 0);  // the dropped number is given again: it was never held
}

}  // namespace
}  // namespace kv
