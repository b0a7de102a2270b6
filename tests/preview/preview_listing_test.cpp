// Listings printed by AlbumListing itself, laid out on paper: every page of the stream in its
// place, text for text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "listings/album_listing.h"
#include "tests/listings/listing_fakes.h"
#include "tests/listings/listing_reference.h"
#include "tests/preview/stream_text.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/preview_pages.h"
#include "tools/preview_text.h"

namespace kv::tool::preview {
namespace {

// The albums go through the real open, printAlbum and close, and the bytes the recording printer
// took come back. The clock is set to 17:07 on 5 January 2026, so the date and time in the header
// are the same in every run and a test can expect them word for word.
std::string listing_of(const std::vector<AlbumRecord>& albums) {
  test::RecordingPrinter printer;
  test::SetClock clock({2026, 1, 5}, {17, 7});
  AlbumListing listing(printer, clock);
  listing.open();
  for (const AlbumRecord& album : albums) listing.printAlbum(album);
  listing.close();
  return printer.stream();
}

std::string listing_of(int albums) {
  return listing_of(test::numbered_albums(albums));
}

// Line `line` (from 0) of page `page` (from 0) of a preview text.
std::string line_of(const std::string& text, size_t page, size_t line) {
  // Steps over `page` form feeds, then `line` line feeds, going on one past each match. The page
  // and the line must exist: npos + 1 is 0, so a walk that ran out would go on from the top of the
  // text.
  size_t at = 0;
  for (size_t p = 0; p < page; ++p) at = text.find('\f', at) + 1;
  for (size_t l = 0; l < line; ++l) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

// The footer is 105 columns: 34 of rule, ten from ╡ to the blank after #, three for the page
// number (columns 45-47), ╞, then 57 of rule. The rule is appended glyph by glyph because ═ is
// several bytes in UTF-8.
std::string footer_line(int page) {
  std::string rule;
  for (int i = 0; i < 34; ++i) rule += "═";
  rule += "╡  PAGE # " + test::ref_page_columns(page) + "╞";
  for (int i = 0; i < 57; ++i) rule += "═";
  return rule;
}

struct ListingCase {
  int albums;
  size_t pages;
};

TEST(PreviewOfAListing, TextMatchesTheStreamPageForPage) {
  // A page holds 54 albums, so 54 and 108 fill their last page and 55 and 109 open one more; a
  // listing of no album still prints one page.
  const ListingCase cases[] = {{0, 1}, {1, 1}, {54, 1}, {55, 2}, {108, 2}, {109, 3}};
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.albums) + " albums");
    std::string stream = listing_of(c.albums);
    PrintedStream printed = lay_out(stream);
    EXPECT_EQ(printed.pages.size(), c.pages);
    EXPECT_EQ(printed.shown_controls, 0);
    std::string text = stream_text(printed);
    EXPECT_EQ(text, test::plain_stream_text(stream));
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\f')), c.pages);
  }
}

TEST(PreviewOfAListing, HeaderAndFooterStandAtTheirLinesOnEveryPage) {
  std::string text = stream_text(lay_out(listing_of(60)));
  for (size_t page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(line_of(text, page, 0), "");
    EXPECT_EQ(line_of(text, page, 1), std::string(34, ' ') + "ALBUM LISTING");
    EXPECT_EQ(line_of(text, page, 2),
              std::string(24, ' ') + "JAN  5,2026" + std::string(14, ' ') + " 5:07PM");
    EXPECT_EQ(line_of(text, page, 4).substr(0, 19), "TAPE #  GROUP NAME ");
    // Lines count from 0: the footer is the 61st of the 62 lines, and the last one is left blank.
    EXPECT_EQ(line_of(text, page, 60), footer_line(static_cast<int>(page) + 1));
    EXPECT_EQ(line_of(text, page, 61), "");
  }
  EXPECT_EQ(line_of(text, 0, 6).substr(0, 20), "   1    GROUP 0     ");
  EXPECT_EQ(line_of(text, 1, 6).substr(0, 4), "  55");
  EXPECT_EQ(line_of(text, 1, 11).substr(0, 4), "  60");
  EXPECT_EQ(line_of(text, 1, 12), "");
}

// Tape numbers of four and five digits and page numbers of three stand on paper where the
// listing puts them: ending in column 4 (five digits in 1-5), and in columns 45-47.
TEST(PreviewOfAListing, WideTapeAndPageNumbersStandInTheirColumns) {
  std::vector<AlbumRecord> albums;
  for (int i = 0; i < 99 * 54 + 2; ++i) {
    // The first 5346 albums fill 99 pages with tapes 1 to 5346; the two left over, i = 5346 and
    // 5347, become tapes 15346 and 15347 at the top of page 100.
    const int tape = i < 99 * 54 ? i + 1 : 10000 + i;
    // Adding 10000 gives each group a five-digit number that starts with 1, so the first 15
    // columns of a row end in GROUP 1 and differ only in the tape number.
    albums.push_back(
        test::make_album(tape, "GROUP " + std::to_string(10000 + i), "ALBUM", "", 1990, "N"));
  }
  std::string text = stream_text(lay_out(listing_of(albums)));
  EXPECT_EQ(line_of(text, 0, 6).substr(0, 15), "   1    GROUP 1");
  EXPECT_EQ(line_of(text, 1, 6).substr(0, 15), "  55    GROUP 1");
  EXPECT_EQ(line_of(text, 18, 6).substr(0, 15), " 973    GROUP 1");
  EXPECT_EQ(line_of(text, 18, 33).substr(0, 15), "1000    GROUP 1");
  EXPECT_EQ(line_of(text, 98, 59).substr(0, 15), "5346    GROUP 1");
  EXPECT_EQ(line_of(text, 99, 6).substr(0, 15), "15346   GROUP 1");
  EXPECT_EQ(line_of(text, 99, 7).substr(0, 15), "15347   GROUP 1");
  EXPECT_EQ(line_of(text, 98, 60), footer_line(99));
  EXPECT_EQ(line_of(text, 99, 60), footer_line(100));
  EXPECT_NE(footer_line(100).find("PAGE # 100╞"), std::string::npos);
}

// Listings appended one after the other, the last of them shown alone by kvtrack-util preview
// --last: the first listing's pages 10 to 19 and 100 say PAGE # 1 and more, and are no first page.
TEST(PreviewOfAListing, LastFindsTheLastListingsFirstPage) {
  kv::testing::TempDir dir("kvpreviewlast");
  const std::string last = listing_of(60);
  // Four listings end to end, of 100, 1, 11 and 2 pages.
  std::ofstream(dir.path() / "KVTRACK.PRN", std::ios::binary)
      << listing_of(100 * 54) + listing_of(1) + listing_of(11 * 54) + last;
  // No file is named, so the tool reads KVTRACK.PRN in the directory it is started in. Standard
  // error goes into the same output, so a message is there to read when the status is wrong, and
  // spoils the comparison of the text when it is not.
  const std::string command = "cd '" + dir.str() + "' && " + KV_BINARY_DIR +
                              "/kvtrack-util preview --last --text >out.txt 2>&1";
  const int raw = std::system(command.c_str());
  const std::string text = testing::read_file(dir.path() / "out.txt");
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
  EXPECT_EQ(text, stream_text(lay_out(last)));
}

TEST(PreviewOfAListing, FooterTellsItsPageNumber) {
  const std::string stream = listing_of(100 * 54 + 1);
  std::vector<std::optional<int>> numbers;
  // On the footer's line the number read is noted, or an empty value if none is found. Another
  // line adds an entry, minus its line number, only if it passes for a footer; the list is then
  // longer than the 101 pages of 5401 albums and the size check fails.
  PageLayout layout(PaperOut{[&](int line, const PrintedLine& printed) {
                               if (line == kFooterLine)
                                 numbers.push_back(footer_page_number(printed));
                               else if (footer_page_number(printed))
                                 numbers.push_back(-line);
                             },
                             [] {}});
  ASSERT_TRUE(layout.feed(stream).ok());
  layout.finish();
  ASSERT_EQ(numbers.size(), 101u);
  for (int page = 1; page <= 101; ++page) EXPECT_EQ(numbers[page - 1], page);
}

TEST(PreviewOfAListing, HeaderAndFooterSwitchThePitch) {
  PrintedStream printed = lay_out(listing_of(1));
  const PrintedPage& page = printed.pages.at(0);
  for (size_t line : {1, 4, 5, 6, 60}) {
    SCOPED_TRACE(line);
    // The loop below would pass a line without cells, so each line must first be seen to hold
    // some.
    ASSERT_FALSE(page.lines[line].cells.empty());
    for (const PrintedCell& cell : page.lines[line].cells) ASSERT_EQ(cell.pitch, Pitch::kCondensed);
  }
  // The column heads' last character, column 105, stands 6.1 inches from the margin.
  const PrintedCell& last = page.lines[4].cells.back();
  EXPECT_EQ(last.glyph, U'R');
  // The place holds only if the 104 characters before it are condensed too: 104 * 7 = 728 units,
  // while one character at normal pitch would add 5.
  EXPECT_EQ(last.x, 104 * pitch_units(Pitch::kCondensed));
}

}  // namespace
}  // namespace kv::tool::preview
