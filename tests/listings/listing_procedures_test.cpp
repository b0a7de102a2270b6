/*
 * Runs the listing procedures against real catalogue files in a temporary directory and compares
 * the bytes they print with a listing built separately by the reference writer. Each test stores
 * its albums through one short-lived catalogue, then runs a procedure on a newly opened one, with
 * scripted keys, a fixed clock and a recording printer. The typed group name travels through a
 * binding into the fixture's text, so it outlives the run and can be checked afterwards. Expected
 * listings are filtered and sorted in memory, independently of the file's keys.
 */
#include "listings/listing_procedures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "data/declarations.h"
#include "engine/keyed_file.h"
#include "platform/file_io.h"
#include "tests/listings/listing_fakes.h"
#include "tests/listings/listing_reference.h"
#include "tests/support/error_doubles.h"
#include "tests/support/script_console.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

// A main-menu row 23 as the listings see it: the prompt area, then the group entry field.
ScreenDef group_prompt_screen(Text<30>& selgroup) {
  ScreenDef screen;
  // The binding writes typed text into the caller's `selgroup`, so that text must outlive the
  // screen.
  screen.items = {
      display_area(23, 13, 0x0E, 25),
      entry_field(23, 39, 0x0E, Binding::text(selgroup.data(), 30), Picture::string(30))};
  return screen;
}

// The clock gets these values and the reference gets the texts below, so the two pairs must change
// together. Hour 0 prints as 12 AM, and the one-digit day gets a blank in front.
const CalendarDate kDate{2026, 11, 5};
const TimeOfDay kTime{0, 5};
const std::string kDateText = "NOV  5,2026";
const std::string kTimeText = "12:05AM";

class ListingProcedures : public ::testing::Test {
 protected:
  void SetUp() override {
    KeyedFile::create(system_file_io(), device_errors_, dir_.string(), album_file_declaration());
    KeyedFile::create(system_file_io(), device_errors_, dir_.string(), control_file_declaration());
  }

  // The catalogue here is gone on return, before `print` opens its own on the same directory. A
  // failed ASSERT leaves only this function, not the calling test.
  void add(const std::vector<AlbumRecord>& albums) {
    Catalogue catalogue(system_file_io(), dir_.string(), fatal_, device_errors_);
    for (const AlbumRecord& album : albums) {
      catalogue.album = album;
      ASSERT_EQ(catalogue.ADD(DataFileId::kAlbum), err::kOk);
    }
  }

  // Runs a procedure on a fresh run's catalogue with `keys` for the group prompt, `screen_` on
  // top and the prompt in its area and field of the given numbers.
  std::string print(void (*procedure)(ListingContext&), const std::string& keys = "") {
    // The lambda takes two parameters, so this call resolves to the overload below and not back to
    // this one. It drops the prompt for procedures that ask nothing.
    return print([procedure](ListingContext& context, const ListingPrompt&) { procedure(context); },
                 keys);
  }
  std::string print(const std::function<void(ListingContext&, const ListingPrompt&)>& procedure,
                    const std::string& keys = "") {
    Catalogue catalogue(system_file_io(), dir_.string(), fatal_, device_errors_);
    testing::ScriptConsole console(keys);
    Forms forms(console);
    forms.show_screen(screen_);
    RecordingPrinter printer;
    SetClock clock(kDate, kTime);
    ListingContext context{
        .catalogue = catalogue, .forms = forms, .printer = printer, .clock = clock};
    const ListingPrompt prompt{screen_, prompt_area_, prompt_field_,
                               Binding::text(selgroup_.data(), 30)};
    procedure(context, prompt);
    // The rows are copied into the fixture because the console ends with this call, while tests
    // look at them afterwards.
    row22_ = testing::row_text(console.display(), 22);
    row23_ = testing::row_text(console.display(), 23);
    EXPECT_EQ(printer.opens, 1);
    EXPECT_EQ(printer.closes, 1);
    EXPECT_TRUE(console.script_done()) << "keys left unread";
    return printer.stream();
  }

  // Sorting before filtering keeps the selected albums in name order, with ties in the order
  // given.
  std::string expected(const std::vector<AlbumRecord>& albums,
                       const std::function<bool(const AlbumRecord&)>& keep) {
    std::vector<AlbumRecord> selected;
    for (const AlbumRecord& album : in_name_order(albums)) {
      if (keep(album)) selected.push_back(album);
    }
    return ref_listing(selected, kDateText, kTimeText);
  }

  kv::testing::TempDir temp_{"kvprocs"};
  const fs::path& dir_ = temp_.path();
  testing::UnexpectedStop fatal_;
  testing::UnexpectedDeviceFault device_errors_;
  // Declared before `screen_`, whose initializer binds to it; likewise `temp_` must precede
  // `dir_`, which refers to its path.
  Text<30> selgroup_;
  ScreenDef screen_ = group_prompt_screen(selgroup_);
  int prompt_area_ = 1;   // the DisplayArea's item number
  int prompt_field_ = 1;  // the entry field's number
  std::string row22_, row23_;
};

TEST_F(ListingProcedures, EmptyFilePrintsOnePageWithoutAlbumLines) {
  std::string empty = ref_listing({}, kDateText, kTimeText);
  EXPECT_EQ(print(DO_REPORT), empty);
  EXPECT_EQ(print(DO_SELECT, "\"ANY\" Enter"), empty);
  EXPECT_EQ(print(DO_REORDER), empty);
}

TEST_F(ListingProcedures, ReportListsEveryAlbumInNameOrder) {
  std::vector<AlbumRecord> albums = catalogue_of_500();
  add(albums);
  EXPECT_EQ(print(DO_REPORT), expected(albums, [](const AlbumRecord&) { return true; }));
}

TEST_F(ListingProcedures, SelectListsTheGroupOf60OnPagesOf54And6) {
  std::vector<AlbumRecord> albums = catalogue_of_500();
  add(albums);
  std::string stream = print(DO_SELECT, "\"BIG GROUP\" Enter");
  auto big = [](const AlbumRecord& a) { return a.NAME == Text<30>("BIG GROUP"); };
  EXPECT_EQ(stream, expected(albums, big));
  // Two pages of 327 + 112 + 1 bytes, the 1 being the carriage return before each footer, make
  // 880; 60 lines add 6,300 and 48 filler line feeds bring the total to 7,228.
  EXPECT_EQ(stream.size(), 2u * (327 + 112 + 1) + 60 * 105 + (54 - 6));
  // The prompt and the name typed stay on row 23; the name stays in SELGROUP.
  EXPECT_EQ(row23_.substr(12, 17), "ENTER GROUP NAME:");
  EXPECT_EQ(row23_.substr(38, 9), "BIG GROUP");
  EXPECT_EQ(selgroup_, Text<30>("BIG GROUP"));
}

TEST_F(ListingProcedures, SelectComparesTheWholeNameExactly) {
  // Tape numbers run from 1 in array order because the loop below finds an album at index tape -
  // 1.
  std::vector<AlbumRecord> albums = {
      make_album(1, "ABBA", "B", "", 1976, "Y"),     make_album(2, "abba", "A", "", 1976, "Y"),
      make_album(3, " ABBA", "A", "", 1976, "Y"),    make_album(4, "ABBA", "A", "", 1975, "N"),
      make_album(5, "ABBAS", "A", "", 1975, "N"),    make_album(6, "", "NO GROUP", "", 1970, ""),
      make_album(7, "", "ALSO NONE", "", 1971, "y"),
  };
  add(albums);
  struct Case {
    const char* keys;
    std::vector<int> tapes;  // in the order printed
  };
  const Case cases[] = {
      {"\"ABBA\" Enter", {4, 1}}, {"\"Abba\" Enter", {}}, {"\" ABBA\" Enter", {3}},
      {"Enter", {7, 6}},  // a blank entry lists the albums without a group name
      {"\"NOBODY\" Enter", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The name typed in one case stays in the bound text, so it is cleared to give every case a
    // blank start.
    selgroup_.clear();
    std::vector<AlbumRecord> listed;
    for (int tape : c.tapes) listed.push_back(albums[static_cast<size_t>(tape - 1)]);
    EXPECT_EQ(print(DO_SELECT, c.keys), ref_listing(listed, kDateText, kTimeText));
  }
}

// The question is asked in the prompt's own area and its answer typed into the prompt's own field,
// here the second of two prompts: input did not stand on it when the listing began.
TEST_F(ListingProcedures, SelectAsksInItsOwnPromptWhereTheScreenHasTwo) {
  const std::vector<AlbumRecord> albums = {make_album(1, "ABBA", "A", "", 1976, "Y"),
                                           make_album(2, "ELSE", "B", "", 1977, "N")};
  add(albums);
  Text<4> other("KEPT");
  screen_.items.insert(
      screen_.items.begin(),
      {display_area(22, 13, 0x0E, 25),
       entry_field(22, 39, 0x0E, Binding::text(other.data(), 4), Picture::string(4))});
  // Areas are numbered among all items, fields among entry fields only. With two items inserted in
  // front, the row 23 area is item 3, and its field, though item 4, is entry field 2.
  prompt_area_ = 3;
  prompt_field_ = 2;
  EXPECT_EQ(print(DO_SELECT, "\"ABBA\" Enter"), ref_listing({albums[0]}, kDateText, kTimeText));
  EXPECT_EQ(row23_.substr(12, 17), "ENTER GROUP NAME:");
  // The other prompt's area must stay blank, which shows that the question was not written there
  // too.
  EXPECT_EQ(row22_.substr(12, 25), std::string(25, ' '));
  EXPECT_EQ(other, Text<4>("KEPT"));
}

TEST_F(ListingProcedures, ReorderListsOnlyCapitalY) {
  std::vector<AlbumRecord> albums = {
      make_album(1, "G", "A", "", 1980, "Y"), make_album(2, "G", "B", "", 1980, "y"),
      make_album(3, "G", "C", "", 1980, "N"), make_album(4, "G", "D", "", 1980, " "),
      make_album(5, "F", "E", "", 1980, "Y"),
  };
  add(albums);
  // Group F sorts before G, so tape 5 prints ahead of tape 1 although it was added last.
  EXPECT_EQ(print(DO_REORDER), ref_listing({albums[4], albums[0]}, kDateText, kTimeText));
}

TEST_F(ListingProcedures, ReorderOf500) {
  std::vector<AlbumRecord> albums = catalogue_of_500();
  add(albums);
  // The 125 matches fill two pages and leave 17 lines for a third, so the filter is also checked
  // across page breaks.
  EXPECT_EQ(print(DO_REORDER),
            expected(albums, [](const AlbumRecord& a) { return a.REORDER == Text<1>("Y"); }));
}

}  // namespace
}  // namespace kv::test
