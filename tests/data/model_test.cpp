// The record operations against a plain in-memory model of them, over long random sequences of
// operations on both keys and record order, with the catalogue closed and reopened now and then.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "data/declarations.h"
#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::MemoryCatalogue;
// Applies the same random operation to a real catalogue and to a small model of it, and compares
// the two after every step. The model keeps the live records by number and a sorted set of entries
// for each of the three orders, so browsing is a search in a set. run_random_sequence puts the
// same data in both record buffers, runs the operation on both sides, then compares return code,
// buffer and end marks. The browsing position and the current record are separate state: lookups
// change the second and leave the first alone. A mismatch prints the latest operations.
constexpr auto kAlbum = DataFileId::kAlbum;

// Orders are sets of (key bytes, record number); record order uses an empty key.
using Entry = std::pair<std::string, uint32_t>;

struct Model {
  std::map<uint32_t, AlbumRecord> live;
  // Highest record number given out so far. It only grows, so the number of a deleted record is
  // not used again.
  uint32_t held = 0;
  bool open = false;
  int order = -1;  // -1 record order, 0 TAPEKEY, 1 NAMEKEY
  // fresh means SET ran on a file with records and no step has followed: NEXT then starts at the
  // first entry, PREVIOUS at the last, and the two end marks are ignored.
  bool fresh = false, end = false, beginning = false;
  int passed = 0;  // 1 past the end, -1 before the start
  // Holds the key as it was when the record was stepped to. PUT and DELETE leave it alone, so it
  // may name an entry that is gone; step then searches from the gap.
  std::optional<Entry> position;
  std::optional<std::pair<uint32_t, AlbumRecord>> current;  // as last read or written
  AlbumRecord buffer;

  static std::string key_of(int order, const AlbumRecord& r) {
    if (order < 0) return "";
    std::vector<uint8_t> b(AlbumRecord::kLength);
    encode(r, b.data());
    return album_file_declaration().keys[order].value(b);
  }
  std::set<Entry> orders[3];  // record order, TAPEKEY, NAMEKEY
  const std::set<Entry>& entries() const { return orders[order + 1]; }
  void enter(uint32_t n, const AlbumRecord& r) {
    live[n] = r;
    for (int o = -1; o < 2; ++o) orders[o + 1].insert({key_of(o, r), n});
  }
  // The keys are rebuilt from the stored record, not from the buffer, so the record has to stay in
  // live until its entries are erased.
  void leave(uint32_t n) {
    for (int o = -1; o < 2; ++o) orders[o + 1].erase({key_of(o, live.at(n)), n});
    live.erase(n);
  }
  bool tape_held(int16_t tape) const {
    std::string key = key_of(0, tape_only(tape));
    // Record numbers start at 1, so {key, 0} sorts before every entry with that key and
    // lower_bound lands on the first of them.
    auto it = orders[1].lower_bound({key, 0});
    return it != orders[1].end() && it->first == key;
  }
  static AlbumRecord tape_only(int16_t tape) {
    AlbumRecord r;
    r.TAPENUM = tape;
    return r;
  }

  void reset() {
    position.reset();
    passed = 0;
    bool empty = live.empty();
    fresh = !empty;
    end = beginning = empty;
  }
  int set(int new_order) {
    open = true;
    order = new_order;
    reset();
    return 0;
  }
  int step(bool forward) {
    if (!open) {
      (forward ? end : beginning) = true;
      return 33;
    }
    end = beginning = false;
    // Dropped before the search, so a step that runs off the end leaves nothing for PUT or DELETE
    // to act on.
    current.reset();
    bool was_fresh = fresh;
    fresh = false;
    const auto& all = entries();
    std::optional<Entry> found;
    if (was_fresh || !position) {
      if (!all.empty()) found = forward ? *all.begin() : *all.rbegin();
    } else if (forward) {
      // After running off the start, position still names the record last read, which must be
      // offered again: lower_bound includes it, upper_bound skips it. With records 1, 2, 3 and
      // PREVIOUS failed from 1, NEXT gives 1, not 2.
      auto it = passed < 0 ? all.lower_bound(*position) : all.upper_bound(*position);
      if (it != all.end()) found = *it;
    } else {
      // The mirror case: once NEXT has failed from 3, upper_bound is the end of the set and the
      // entry before it is 3 again. From an ordinary position on 3, lower_bound finds 3 itself and
      // the entry before it is 2.
      auto it = passed > 0 ? all.upper_bound(*position) : all.lower_bound(*position);
      if (it != all.begin()) found = *std::prev(it);
    }
    if (!found) {
      (forward ? end : beginning) = true;
      passed = forward ? 1 : -1;
      return 33;
    }
    position = found;
    passed = 0;
    buffer = live.at(found->second);
    current = {{found->second, buffer}};
    if (forward) {
      // The mark comes on with the last record itself, not with the failed step after it. The
      // opposite mark stays off, even when the file holds a single record.
      end = *found == *all.rbegin();
    } else {
      beginning = *found == *all.begin();
    }
    return 0;
  }
  bool at_eof() const { return !open || live.empty() || (!fresh && end); }
  bool at_bof() const { return !open || live.empty() || (!fresh && beginning); }
  // Opens a closed file without a SET, so order and position stay as they were; with no position
  // yet, a later NEXT starts from the first record.
  int get_number(int32_t n) {
    open = true;
    current.reset();
    if (live.empty() || n <= 0 || !live.count(static_cast<uint32_t>(n))) return 35;
    buffer = live.at(static_cast<uint32_t>(n));
    current = {{static_cast<uint32_t>(n), buffer}};
    return 0;
  }
  int get_tape() {
    open = true;
    current.reset();
    auto it = orders[1].lower_bound({key_of(0, buffer), 0});
    if (it == orders[1].end() || it->first != key_of(0, buffer)) return 35;
    buffer = live.at(it->second);
    current = {{it->second, buffer}};
    return 0;
  }
  int add() {
    if (!open) set(-1);
    // Tested before held is raised, so a refused ADD uses up no record number and leaves the
    // current record in place.
    if (tape_held(buffer.TAPENUM)) return 40;
    enter(++held, buffer);
    current = {{held, buffer}};
    // In a key order the new entry can fall beyond the position, so both marks are worked out
    // again: standing on B as the last name, adding C turns end off. In record order they stay as
    // the last step left them.
    if (order >= 0) {
      const auto& all = entries();
      end = !fresh && position && *position == *all.rbegin();
      beginning = !fresh && position && *position == *all.begin();
    }
    return 0;
  }
  int put() {
    if (!open || !current) return 33;
    // Without the first comparison, a PUT that keeps its own tape number would be refused as a
    // duplicate of itself.
    if (buffer.TAPENUM != current->second.TAPENUM && tape_held(buffer.TAPENUM)) {
      return 40;
    }
    leave(current->first);
    enter(current->first, buffer);
    current->second = buffer;
    return 0;
  }
  int remove() {
    if (!open || !current) return 33;
    leave(current->first);
    current.reset();
    return 0;
  }
};

AlbumRecord random_album(std::mt19937& rng) {
  // The stems differ by a space, by case or by a byte above 127, and with 40 numbers they repeat
  // often, so equal and nearly equal keys meet. Tape numbers run from -1000 to 1999.
  static const char* kNames[] = {"ABBA", "ABBA ", "AC/DC", "BEATLES", "beatles", "Z", "\x81X", ""};
  AlbumRecord r;
  r.TAPENUM = static_cast<int16_t>(static_cast<int>(rng() % 3000) - 1000);
  r.NAME.assign(std::string(kNames[rng() % 8]) + std::to_string(rng() % 40));
  r.ALBUM.assign(std::to_string(rng() % 5));
  r.YEARREL = static_cast<int16_t>(1950 + rng() % 70);
  r.REORDER.assign(rng() % 2 ? "Y" : "N");
  return r;
}

void run_random_sequence(unsigned seed, int operations) {
  std::mt19937 rng(seed);
  MemoryCatalogue m;
  Model model;
  std::vector<std::string> trace;  // the latest operations, shown when the engine and model part
  auto recent = [&] {
    std::string out;
    for (size_t k = trace.size() > 12 ? trace.size() - 12 : 0; k < trace.size(); ++k) {
      out += trace[k] + "\n";
    }
    return out;
  };
  // The destructor also runs when ProgramEnd unwinds the function, before run_checked catches it.
  // It must be declared after m and trace, which it reads.
  struct ShowTrace {
    MemoryCatalogue& m;
    std::function<std::string()> recent;
    ~ShowTrace() {
      if (!m.fatal.stops.empty()) {
        std::string lines;
        for (const auto& l : m.fatal.stops[0].lines) lines += l + " / ";
        ADD_FAILURE() << lines << "\n" << recent();
      }
    }
  } show{m, recent};
  for (int i = 0; i < operations; ++i) {
    Catalogue& c = m.c();
    int pick = static_cast<int>(rng() % 100);
    int got = 0, want = 0;
    std::string what;
    if (pick < 30) {
      AlbumRecord r = random_album(rng);
      c.album = model.buffer = r;
      what = "ADD";
      got = c.ADD(kAlbum), want = model.add();
    } else if (pick < 40) {
      // change the record in the buffer and PUT it
      AlbumRecord r = random_album(rng);
      if (rng() % 2) r.TAPENUM = model.buffer.TAPENUM;
      c.album = model.buffer = r;
      what = "PUT";
      got = c.PUT(kAlbum), want = model.put();
    } else if (pick < 50) {
      what = "DELETE";
      got = c.DELETE(kAlbum), want = model.remove();
    } else if (pick < 68) {
      what = "NEXT";
      got = c.NEXT(kAlbum), want = model.step(true);
    } else if (pick < 83) {
      what = "PREVIOUS";
      got = c.PREVIOUS(kAlbum), want = model.step(false);
    } else if (pick < 88) {
      int16_t tape = static_cast<int16_t>(static_cast<int>(rng() % 3000) - 1000);
      c.album.TAPENUM = model.buffer.TAPENUM = tape;
      what = "GET TAPEKEY";
      got = c.GET(kAlbum, KeyId::kTAPEKEY), want = model.get_tape();
    } else if (pick < 91) {
      // Runs from 0 to held + 1, so the numbers just outside the range come up as well as deleted
      // ones.
      int32_t n = static_cast<int32_t>(rng() % (model.held + 2));
      what = "GET number";
      got = c.GET(kAlbum, n), want = model.get_number(n);
    } else if (pick < 99) {
      int order = static_cast<int>(rng() % 3) - 1;
      what = "SET";
      got = order < 0 ? c.SET(kAlbum) : c.SET(order == 0 ? KeyId::kTAPEKEY : KeyId::kNAMEKEY);
      want = model.set(order);
    } else {
      what = "reopen";
      // The model's buffer outlives a reopen, so the catalogue's is carried over by hand. live,
      // held and orders are not reset, because the records must survive the closing.
      AlbumRecord kept = c.album;
      m.reopen();
      m.c().album = kept;
      model.open = false;
      model.order = -1;
      model.position.reset();
      model.passed = 0;
      model.current.reset();
      model.fresh = model.end = model.beginning = false;
    }
    Catalogue& after = m.c();
    trace.push_back(what + " order " + std::to_string(model.order) + " -> " + std::to_string(want) +
                    " tape " + std::to_string(model.buffer.TAPENUM) + " " +
                    std::string(model.buffer.NAME.trimmed()));
    // A failed ASSERT leaves this function alone; run_checked returns normally and the next seed
    // still runs.
    ASSERT_EQ(got, want) << "operation " << i << " seed " << seed << "\n" << recent();
    ASSERT_EQ(after.album, model.buffer) << "operation " << i << "\n" << recent();
    ASSERT_EQ(after.EOF_(kAlbum), model.at_eof()) << "operation " << i << "\n" << recent();
    ASSERT_EQ(after.BOF_(kAlbum), model.at_bof()) << "operation " << i << "\n" << recent();
  }
  ASSERT_TRUE(m.fatal.stops.empty());
}

void run_checked(unsigned seed, int operations) {
  try {
    run_random_sequence(seed, operations);
  } catch (const ProgramEnd&) {
    FAIL() << "fatal stop, seed " << seed;
  }
}

TEST(RecordAccessModel, HundredThousandRandomOperations) {
  run_checked(1, 100000);
}

TEST(RecordAccessModel, ShortSequencesFromManySeeds) {
  for (unsigned seed = 2; seed < 40; ++seed) run_checked(seed, 2000);
}

}  // namespace
}  // namespace kv
