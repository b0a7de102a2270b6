// The record operations against their state table and the edge cases the form and the
// listings rely on.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::album;
using testing::MemoryCatalogue;
// Drives the record operations of a catalogue held in memory and checks return codes, the record
// buffer, the end marks and the error text. The first half is a table: bring puts a fresh
// catalogue into a state by a string of steps, one more NEXT or PREVIOUS is run, and the result is
// compared, once in record order and once by name. The single tests after it cover lookups,
// changes, deletions and duplicates. Many of them rest on two separate pieces of state, the
// browsing position and the current record, and on the buffer staying untouched when an operation
// fails.
constexpr auto kAlbum = DataFileId::kAlbum;

// Three albums added so that record order (1, 2, 3) and NAMEKEY order (2, 3, 1) differ.
struct Order {
  const char* name;
  std::function<void(Catalogue&)> set;
  int16_t first, middle, last;  // tape numbers in this order
};

// With tapes 10 CHARLIE, 20 ALPHA and 30 BRAVO added in that sequence, the name order is 20, 30,
// 10. No tape has the same place in both, so a browse that used the wrong order would read a wrong
// number.
const Order kOrders[] = {
    {"record order", [](Catalogue& c) { c.SET(kAlbum); }, 10, 20, 30},
    {"NAMEKEY order", [](Catalogue& c) { c.SET(KeyId::kNAMEKEY); }, 20, 30, 10},
};

// A row traced: "SNN" sets the order and reads two records, so the file stands on the middle one;
// 'N' then returns 0, reads the last, and eof is already true. In "SPPPFP" the first record is
// reached and deleted, the last P runs off the start, and 'N' reads the middle record, now the
// first one left.
struct Row {
  const char* state;
  const char* steps;  // how the file is brought into the state: S(ET), N(EXT), P(REVIOUS),
                      // L / F: delete the last / first record of the order
  char op;            // 'N' or 'P'
  int code;           // of that operation
  char reads;         // 'f'irst, 'm'iddle, 'l'ast of the order, '-' buffer unchanged
  bool eof, bof;      // after the operation
};

// The table: each state of the file, then NEXT or PREVIOUS from it.
const Row kTable[] = {
    {"closed", "", 'N', 33, '-', true, true},
    {"closed", "", 'P', 33, '-', true, true},
    {"fresh", "S", 'N', 0, 'f', false, false},
    {"fresh", "S", 'P', 0, 'l', false, false},
    {"on the middle record", "SNN", 'N', 0, 'l', true, false},
    {"on the middle record", "SNN", 'P', 0, 'f', false, true},
    {"on the first record", "SPPP", 'N', 0, 'm', false, false},
    {"on the last record", "SNNN", 'P', 0, 'm', false, false},
    {"past the end", "SNNNN", 'N', 33, '-', true, false},
    {"past the end", "SNNNN", 'P', 0, 'l', false, false},
    {"past the end, last deleted", "SNNNL", 'P', 0, 'm', false, false},
    {"before the start", "SPPPP", 'P', 33, '-', false, true},
    {"before the start", "SPPPP", 'N', 0, 'f', false, false},
    {"before the start, first deleted", "SPPPFP", 'N', 0, 'm', false, false},
};

// Found by GoogleTest through its name and argument type; it makes a failing case print the
// order's name instead of the raw bytes of the struct.
void PrintTo(const Order& order, std::ostream* os) {
  *os << order.name;
}

class StateTable : public ::testing::TestWithParam<Order> {};

// Return codes of N and P are ignored, because some rows step off the end on purpose: the fourth N
// of "SNNNN" has to fail. A failed ASSERT in here ends bring alone, and the caller goes on to its
// own checks.
void bring(MemoryCatalogue& m, const Order& order, const std::string& steps) {
  Catalogue& c = m.c();
  for (char s : steps) {
    switch (s) {
      case 'S':
        order.set(c);
        break;
      case 'N':
        c.NEXT(kAlbum);
        break;
      case 'P':
        c.PREVIOUS(kAlbum);
        break;
      case 'L':
      case 'F': {
        // Delete the last (first) record of the order through a second look-up by tape number.
        c.album.TAPENUM = s == 'L' ? order.last : order.first;
        // The lookup makes the record current, which DELETE requires, without moving the browsing
        // position. That is what leaves the position on a deleted record.
        ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
        ASSERT_EQ(c.DELETE(kAlbum), 0);
        break;
      }
    }
  }
}

TEST_P(StateTable, NextAndPreviousFromEveryState) {
  const Order& order = GetParam();
  for (const Row& row : kTable) {
    MemoryCatalogue m;
    m.add({album(10, "CHARLIE"), album(20, "ALPHA"), album(30, "BRAVO")});
    m.reopen();  // files closed again: the closed state is the program's start
    bring(m, order, row.steps);
    Catalogue& c = m.c();
    // Tape 99 is not in the catalogue, so finding it afterwards proves that a failed step left the
    // buffer alone.
    c.album = album(99, "MARKER");
    int code = row.op == 'N' ? c.NEXT(kAlbum) : c.PREVIOUS(kAlbum);
    std::string what = std::string(order.name) + ", " + row.state + ", " + row.op;
    EXPECT_EQ(code, row.code) << what;
    int16_t expected = row.reads == 'f'   ? order.first
                       : row.reads == 'm' ? order.middle
                       : row.reads == 'l' ? order.last
                                          : 99;
    EXPECT_EQ(c.album.TAPENUM, expected) << what;
    EXPECT_EQ(c.EOF_(kAlbum), row.eof) << what;
    EXPECT_EQ(c.BOF_(kAlbum), row.bof) << what;
    // 33 is the one failing code in the table, so one text is enough; a successful operation must
    // leave the error text empty.
    EXPECT_EQ(c.last_error(), row.code ? "RECORD NOT AVAILABLE" : "") << what;
  }
}

// GoogleTest accepts letters, digits and underscores in these names, so "record order" with its
// space can't serve. The first letter picks the name, and a third order would need a case of its
// own or the names would clash.
INSTANTIATE_TEST_SUITE_P(BothOrders, StateTable, ::testing::ValuesIn(kOrders),
                         [](const auto& info) {
                           return std::string(info.param.name[0] == 'r' ? "Record" : "Namekey");
                         });

TEST(RecordAccess, EmptyFileIsAtBothEndsAndNextLeavesTheBuffer) {
  MemoryCatalogue m;
  Catalogue& c = m.c();
  // Asked before SET, while the file is still closed; the same answer is expected once it is open
  // and empty.
  EXPECT_TRUE(c.EOF_(kAlbum));
  EXPECT_EQ(c.SET(KeyId::kNAMEKEY), 0);
  EXPECT_TRUE(c.EOF_(kAlbum));
  EXPECT_TRUE(c.BOF_(kAlbum));
  c.album = album(7, "KEEP");
  EXPECT_EQ(c.NEXT(kAlbum), 33);
  EXPECT_EQ(c.last_error(), "RECORD NOT AVAILABLE");
  EXPECT_EQ(c.album, album(7, "KEEP"));
  EXPECT_EQ(c.GET(kAlbum, 1), 35);
  EXPECT_EQ(c.last_error(), "RECORD NOT FOUND");
}

TEST(RecordAccess, OneRecordIsAtTheEndAtOnce) {
  MemoryCatalogue m;
  m.add({album(1, "ONLY")});
  Catalogue& c = m.c();
  c.SET(KeyId::kNAMEKEY);
  EXPECT_FALSE(c.EOF_(kAlbum));
  EXPECT_EQ(c.NEXT(kAlbum), 0);
  EXPECT_TRUE(c.EOF_(kAlbum));
  EXPECT_EQ(c.NEXT(kAlbum), 33);
  EXPECT_TRUE(c.EOF_(kAlbum));
  // The buffer is blanked first, so the 1 below must come from the read. After running off the
  // end, PREVIOUS gives the last record again, here the only one.
  c.album = AlbumRecord{};
  EXPECT_EQ(c.PREVIOUS(kAlbum), 0);
  EXPECT_EQ(c.album.TAPENUM, 1);
  EXPECT_TRUE(c.BOF_(kAlbum));
}

TEST(RecordAccess, GetByKeyDoesNotMoveTheBrowsingPosition) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B"), album(3, "C"), album(4, "D")});
  Catalogue& c = m.c();
  c.SET(KeyId::kNAMEKEY);
  c.NEXT(kAlbum);
  c.NEXT(kAlbum);  // on B
  c.album.TAPENUM = 4;
  ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  EXPECT_EQ(c.album.NAME.trimmed(), "D");
  // The position is still on B, so NEXT gives C. Had the lookup moved it to D, this step would
  // fail at the end.
  ASSERT_EQ(c.NEXT(kAlbum), 0);
  EXPECT_EQ(c.album.NAME.trimmed(), "C");
}

TEST(RecordAccess, GetOfAMissingTapeLeavesTheWholeBufferAndPutFails) {
  MemoryCatalogue m;
  m.add({album(1, "A")});
  Catalogue& c = m.c();
  c.album.TAPENUM = 1;
  ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  AlbumRecord typed = album(5, "TYPED", "NOT THERE", "Q", 1999, "Y");
  c.album = typed;
  // The failed lookup also drops the record read before it. Otherwise the PUT below would write
  // the typed data over album 1.
  EXPECT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 35);
  EXPECT_EQ(c.album, typed);
  EXPECT_EQ(c.PUT(kAlbum), 33);
}

TEST(RecordAccess, PutToATapeNumberHeldElsewhereIsRefusedAndChangesNothing) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B")});
  Catalogue& c = m.c();
  c.album.TAPENUM = 1;
  ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  c.album.TAPENUM = 2;
  c.album.NAME.assign("CHANGED");
  EXPECT_EQ(c.PUT(kAlbum), 40);
  EXPECT_EQ(c.last_error(), "CREATES DUPLICATE KEY");
  // Reopening makes the checks read what was stored, not what the buffer holds. Both keys are
  // tried, since a refused PUT must leave neither index changed; c is not used after this point.
  m.reopen();
  m.c().album.TAPENUM = 1;
  ASSERT_EQ(m.c().GET(kAlbum, KeyId::kTAPEKEY), 0);
  EXPECT_EQ(m.c().album.NAME.trimmed(), "A");
  m.c().SET(KeyId::kNAMEKEY);
  m.c().NEXT(kAlbum);
  EXPECT_EQ(m.c().album.NAME.trimmed(), "A");
  m.c().NEXT(kAlbum);
  EXPECT_EQ(m.c().album.NAME.trimmed(), "B");
}

TEST(RecordAccess, PutMovesTheEntriesOfChangedKeys) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B")});
  Catalogue& c = m.c();
  c.album.TAPENUM = 1;
  ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  c.album.TAPENUM = 7;
  c.album.NAME.assign("Z");
  ASSERT_EQ(c.PUT(kAlbum), 0);
  // The old tape number must be gone and the new one found. By name, Z now sorts after B, so
  // PREVIOUS straight after SET reads it as the last record.
  c.album.TAPENUM = 1;
  EXPECT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 35);
  c.album.TAPENUM = 7;
  EXPECT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  c.SET(KeyId::kNAMEKEY);
  c.PREVIOUS(kAlbum);
  EXPECT_EQ(c.album.NAME.trimmed(), "Z");
  EXPECT_EQ(c.PUT(kAlbum), 0);  // unchanged keys: rewritten in place
}

TEST(RecordAccess, DeleteNeedsACurrentRecord) {
  MemoryCatalogue m;
  m.add({album(1, "A")});
  Catalogue& c = m.c();
  c.SET(kAlbum);
  c.NEXT(kAlbum);
  EXPECT_EQ(c.DELETE(kAlbum), 0);
  EXPECT_EQ(c.DELETE(kAlbum), 33);
  m.add({album(2, "B")});
  c.SET(kAlbum);
  c.NEXT(kAlbum);
  // Running off the end leaves no current record, so the DELETE below must not take B, although
  // the buffer was last filled from it.
  EXPECT_EQ(c.NEXT(kAlbum), 33);
  EXPECT_EQ(c.DELETE(kAlbum), 33);
}

TEST(RecordAccess, DeletingTheLastThenNextEndsAndPreviousReadsTheOneBefore) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B"), album(3, "C")});
  Catalogue& c = m.c();
  c.SET(KeyId::kNAMEKEY);
  c.NEXT(kAlbum);
  c.NEXT(kAlbum);
  c.NEXT(kAlbum);
  ASSERT_EQ(c.DELETE(kAlbum), 0);
  EXPECT_EQ(c.album.NAME.trimmed(), "C");  // the buffer keeps the deleted record
  // The position stays where the deleted C was: nothing follows it, and the entry before it is B.
  // Going back does not skip a record, although NEXT has failed in between.
  EXPECT_EQ(c.NEXT(kAlbum), 33);
  EXPECT_TRUE(c.EOF_(kAlbum));
  EXPECT_EQ(c.PREVIOUS(kAlbum), 0);
  EXPECT_EQ(c.album.NAME.trimmed(), "B");
}

TEST(RecordAccess, DeleteRemovesTheEntriesTheRecordWasReadWith) {
  MemoryCatalogue m;
  m.add({album(1, "OLD"), album(2, "OTHER")});
  Catalogue& c = m.c();
  c.album.TAPENUM = 1;
  ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  c.album.NAME.assign("NEW");
  c.album.TAPENUM = 2;  // both key fields changed in the buffer, not written
  // The buffer now claims tape 2, which belongs to OTHER. The delete must go by the record as
  // read, removing OLD and tape 1; going by the buffer would damage the entries of the other
  // album.
  ASSERT_EQ(c.DELETE(kAlbum), 0);
  c.SET(KeyId::kNAMEKEY);
  ASSERT_EQ(c.NEXT(kAlbum), 0);
  EXPECT_EQ(c.album.NAME.trimmed(), "OTHER");
  EXPECT_TRUE(c.EOF_(kAlbum));
  c.album.TAPENUM = 2;
  EXPECT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  c.album.TAPENUM = 1;
  EXPECT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 35);
}

TEST(RecordAccess, DeletedRecordsNeverComeBackAndTheirNumbersAreNotReused) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B")});
  Catalogue& c = m.c();
  ASSERT_EQ(c.GET(kAlbum, 2), 0);
  ASSERT_EQ(c.DELETE(kAlbum), 0);
  m.add({album(3, "C")});
  // Number 2 stays empty and C gets number 3, so a record number kept from before a deletion can't
  // lead to a different album.
  EXPECT_EQ(c.GET(kAlbum, 2), 35);
  ASSERT_EQ(c.GET(kAlbum, 3), 0);
  EXPECT_EQ(c.album.NAME.trimmed(), "C");
  m.reopen();
  std::vector<int16_t> seen;
  for (auto set : {0, 1}) {
    set ? m.c().SET(KeyId::kNAMEKEY) : m.c().SET(kAlbum);
    while (!m.c().EOF_(kAlbum) && m.c().NEXT(kAlbum) == 0) seen.push_back(m.c().album.TAPENUM);
  }
  // Both passes, by record and by name, give tapes 1 and 3, which shows that the deleted album is
  // gone from each order after a reopen too.
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 3, 1, 3}));
}

TEST(RecordAccess, EqualNamesComeInTheOrderAdded) {
  MemoryCatalogue m;
  m.add({album(5, "SAME", "X"), album(-3, "SAME", "X"), album(9, "SAME", "X")});
  Catalogue& c = m.c();
  c.SET(KeyId::kNAMEKEY);
  std::vector<int16_t> seen;
  while (!c.EOF_(kAlbum) && c.NEXT(kAlbum) == 0) seen.push_back(c.album.TAPENUM);
  // Name ties follow the order of adding, not the tape number, which would have put -3 first. By
  // TAPEKEY the negative number sorts below the positive ones, as signed values do.
  EXPECT_EQ(seen, (std::vector<int16_t>{5, -3, 9}));
  c.SET(KeyId::kTAPEKEY);
  seen.clear();
  while (!c.EOF_(kAlbum) && c.NEXT(kAlbum) == 0) seen.push_back(c.album.TAPENUM);
  EXPECT_EQ(seen, (std::vector<int16_t>{-3, 5, 9}));
}

TEST(RecordAccess, AddRefusesADuplicateTapeNumberAndWritesNothing) {
  MemoryCatalogue m;
  m.add({album(1, "A")});
  Catalogue& c = m.c();
  c.album = album(1, "B");
  EXPECT_EQ(c.ADD(kAlbum), 40);
  // No record 2 exists after the refusal, and in name order the first NEXT is already at the end,
  // so no stray index entry was left either.
  EXPECT_EQ(c.GET(kAlbum, 2), 35);
  c.SET(KeyId::kNAMEKEY);
  c.NEXT(kAlbum);
  EXPECT_TRUE(c.EOF_(kAlbum));
}

TEST(RecordAccess, AddInKeyOrderReworksTheEndMark) {
  MemoryCatalogue m;
  m.add({album(1, "A"), album(2, "B")});
  Catalogue& c = m.c();
  c.SET(KeyId::kNAMEKEY);
  c.NEXT(kAlbum);
  c.NEXT(kAlbum);
  EXPECT_TRUE(c.EOF_(kAlbum));
  c.album = album(3, "C");
  ASSERT_EQ(c.ADD(kAlbum), 0);
  // The position was on B, the last name, until C was added behind it. A mark left on would end a
  // loop that tests EOF_ before NEXT one album too early.
  EXPECT_FALSE(c.EOF_(kAlbum));
  ASSERT_EQ(c.NEXT(kAlbum), 0);
  EXPECT_EQ(c.album.NAME.trimmed(), "C");
}

TEST(RecordAccess, ControlRecordRoundTrip) {
  MemoryCatalogue m;
  Catalogue& c = m.c();
  // A new catalogue already has control record 1, with LASTTAPE at 0. Reading it makes it current,
  // which the PUT below needs; there is no second record.
  ASSERT_EQ(c.GET(DataFileId::kControl, 1), 0);
  EXPECT_EQ(c.control.LASTTAPE, 0);
  c.control.LASTTAPE += 1;
  ASSERT_EQ(c.PUT(DataFileId::kControl), 0);
  EXPECT_EQ(c.GET(DataFileId::kControl, 2), 35);
  m.reopen();
  ASSERT_EQ(m.c().GET(DataFileId::kControl, 1), 0);
  EXPECT_EQ(m.c().control.LASTTAPE, 1);
}

// None of these calls opens the file: each returns 33, and the start mark reads true while it is
// closed.
TEST(RecordAccess, PutOnAFileNeverOpenedIsRefused) {
  MemoryCatalogue m;
  EXPECT_EQ(m.c().PUT(DataFileId::kControl), 33);
  EXPECT_EQ(m.c().DELETE(kAlbum), 33);
  EXPECT_EQ(m.c().PREVIOUS(kAlbum), 33);
  EXPECT_TRUE(m.c().BOF_(kAlbum));
}

}  // namespace
}  // namespace kv
