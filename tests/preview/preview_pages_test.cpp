// The printer's view of a byte stream: pitch, head moves, page cuts, glyphs and the bytes that
// the listing never sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/preview_pages.h"
#include "tools/preview_text.h"

namespace kv::tool::preview {
namespace {

using namespace std::string_literals;

// The text lines of page `page` up to the last one that holds anything.
std::vector<std::string> lines_of(const PrintedStream& stream, size_t page = 0) {
  // Each line of the page's text ends with a line feed, and what stands before it is one entry.
  // Blank lines at the foot are dropped, so a case need not list all 62; those between other lines
  // are kept. A page that was not laid out makes at() throw, which fails the test.
  std::vector<std::string> lines;
  std::string text = page_text(stream.pages.at(page));
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The bytes are a std::string so that a case can hold a NUL.
struct TextCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(PreviewPages, HeadMovesAsTheListingsCodesSay) {
  // A literal is split after a hex escape where the next character is a hex digit: \x0F followed
  // by ABC would be read as one long escape.
  const TextCase cases[] = {
      {"line feed keeps the column", "AB\nCD", {"AB", "  CD"}},
      {"line feed then carriage return starts a line", "AB\n\rCD\n\r\r", {"AB", "CD"}},
      {"carriage return prints over the line", "ABC\rX", {"XBC"}},
      {"a blank printed over a glyph leaves it", "ABC\r  D", {"ABD"}},
      {"condensed codes are not printed",
       "\x1B\x0F"
       "ABC\x1B\x12",
       {"ABC"}},
      {"code page 437 glyphs", "\xCD\xB5\xC6\x82\xE1", {"═╡╞éß"}},
      {"blank lines stay", "A\n\n\n\rB", {"A", "", "", "B"}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrintedStream stream = lay_out(c.bytes);
    ASSERT_EQ(stream.pages.size(), 1u);
    // A later glyph takes the place of an earlier one in the text: in ABC, carriage return, two
    // blanks, D, the A and B stay under the blanks and the D replaces the C.
    EXPECT_EQ(lines_of(stream), c.lines);
    EXPECT_EQ(stream.shown_controls, 0);
  }
}

TEST(PreviewPages, BytesTheListingNeverSendsAreShownInCaretForm) {
  const TextCase cases[] = {
      {"form feed",
       "A\x0C"
       "B",
       {"A^LB"}},
      {"tab and backspace", "\tA\bB", {"^IA^HB"}},
      {"NUL and DEL", "A"s + '\0' + "\x7F", {"A^@^?"}},
      {"escape with another code", "\x1B@A", {"^[@A"}},
      {"escape as the last byte", "A\x1B", {"A^["}},
      {"escape before escape DC2",
       "\x1B\x1B\x12"
       "A",
       {"^[A"}},
  };
  // One count for each case above, in the same order. It counts the control bytes shown, not the
  // caret characters: in ESC @ only the ESC counts, as the @ prints as itself. In ESC ESC DC2 the
  // first ESC is shown and the other two are a pitch code.
  const int counts[] = {1, 2, 2, 1, 1, 1};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    PrintedStream stream = lay_out(cases[i].bytes);
    ASSERT_EQ(stream.pages.size(), 1u);
    EXPECT_EQ(lines_of(stream), cases[i].lines);
    EXPECT_EQ(stream.shown_controls, counts[i]);
  }
}

TEST(PreviewPages, ShownControlsAreMarkedAndTakeTwoCells) {
  // The form feed does not cut the page: ^ and L stand as two cells on the first line, and the A
  // follows them at 2 * 12 = 24 units.
  PrintedStream stream = lay_out(
      "\x0C"
      "A");
  const auto& cells = stream.pages.at(0).lines.at(0).cells;
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_TRUE(cells[0].shown_control);
  EXPECT_TRUE(cells[1].shown_control);
  EXPECT_FALSE(cells[2].shown_control);
  EXPECT_EQ(cells[2].x, 2 * pitch_units(Pitch::kNormal));
}

TEST(PreviewPages, PitchSetsTheHeadAdvance) {
  PrintedStream stream = lay_out(
      "AB\x1B\x0F"
      "CD\r\x1B\x12"
      "E");
  const auto& cells = stream.pages.at(0).lines.at(0).cells;
  // The cells stay in the order they were printed, and printing over one does not remove it: A and
  // E are both kept at x 0.
  ASSERT_EQ(cells.size(), 5u);
  // A normal character moves the head 12 units and a condensed one 7; the pitch codes do not move
  // it. So C stands at 24, D at 31, and E at 0 after the carriage return.
  const int expected_x[] = {0, 12, 24, 31, 0};
  const Pitch expected_pitch[] = {Pitch::kNormal, Pitch::kNormal, Pitch::kCondensed,
                                  Pitch::kCondensed, Pitch::kNormal};
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].x, expected_x[i]) << i;
    EXPECT_EQ(cells[i].pitch, expected_pitch[i]) << i;
  }
  EXPECT_EQ(pitch_units(Pitch::kNormal) * 10, kUnitsPerInch);  // 10 per inch
  // 120 units to the inch over 7 is 17.14 characters.
  EXPECT_NEAR(double(kUnitsPerInch) / pitch_units(Pitch::kCondensed), 17.1, 0.05);
}

struct PageCase {
  const char* name;
  std::string bytes;
  size_t pages;
};

TEST(PreviewPages, PaperIsCutEvery62LineFeeds) {
  const std::string page(62, '\n');
  // A page begins with the first glyph or line feed on it, not with the 62nd line feed before it.
  // Carriage returns begin none, so those that end a full page add no blank sheet.
  const PageCase cases[] = {
      {"nothing", "", 0},
      {"carriage returns only", "\r\r", 0},
      {"one line", "A", 1},
      {"61 line feeds", std::string(61, '\n') + "A", 1},
      {"one full page and the carriage returns after it", page + "\r\r", 1},
      {"a glyph after 62 line feeds starts page 2", page + "A", 2},
      {"a line feed after 62 starts page 2", page + "\n", 2},
      {"blank pages are paper too", page + page + page, 3},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lay_out(c.bytes).pages.size(), c.pages);
  }
}

TEST(PreviewPages, LinesKeepTheirPlaceOnTheirPage) {
  // After 61 line feeds FOOT stands on the last line, 61 from 0; the line feed behind it is the
  // 62nd and cuts the page, so NEXT is on the first line of page 2.
  PrintedStream stream = lay_out("TOP" + std::string(61, '\n') + "\rFOOT\n\rNEXT");
  ASSERT_EQ(stream.pages.size(), 2u);
  EXPECT_EQ(lines_of(stream, 0).front(), "TOP");
  EXPECT_EQ(lines_of(stream, 0).size(), 62u);
  EXPECT_EQ(lines_of(stream, 0).back(), "FOOT");
  EXPECT_EQ(lines_of(stream, 1), std::vector<std::string>{"NEXT"});
}

// The text preview feeds the stream in blocks: a code split between two blocks (ESC in one, SI
// in the next) must lay out as it does in one piece, and each page be handed on once, whole.
TEST(PageLayout, AStreamFedInPiecesOfAnySizeLaysOutAsInOne) {
  // The stream holds what a cut could spoil: both pitch codes, an ESC with another code, the page
  // cut, and an ESC as the last byte. While the stream is fed, an ESC that ends a piece cannot be
  // judged, since its code may be in the next one.
  const std::string bytes =
      "\x1B\x0F"
      "AB\x1B\x12"
      "C\x0C\x1B"
      "@" +
      std::string(62, '\n') +
      "\rNEXT\x1B\x0F"
      "D\n\rE\x1B";
  const std::string whole = stream_text(lay_out(bytes));
  ASSERT_EQ(lay_out(bytes).pages.size(), 2u);
  // Pieces of one byte part each code from its ESC; the largest piece is the whole stream. The
  // last piece may be shorter, as substr stops at the end.
  for (size_t piece = 1; piece <= bytes.size(); ++piece) {
    SCOPED_TRACE(piece);
    std::string text;
    // Built as stream_text writes it, a form feed after each page, so a page handed on twice or
    // left out shows as a difference.
    PageLayout layout([&text](const PrintedPage& page) { text += page_text(page) + "\f"; });
    for (size_t at = 0; at < bytes.size(); at += piece) {
      ASSERT_TRUE(layout.feed(std::string_view(bytes).substr(at, piece)).ok());
    }
    // Page 2 has not had its 62 line feeds, so finish() must hand it on, and the ESC at the end is
    // settled here. The counts are read only after this call.
    layout.finish();
    EXPECT_EQ(text, whole);
    EXPECT_EQ(layout.pages(), 2);
    EXPECT_EQ(layout.shown_controls(), 3);  // ^L, ^[ before @, ^[ at the end
  }
}

TEST(PreviewText, EveryPageHas62LinesAndEndsWithAFormFeed) {
  // The second page has one glyph and no line feed, yet its text is filled up to 62 lines.
  std::string text = stream_text(lay_out(std::string(62, '\n') + "A"));
  EXPECT_EQ(text, std::string(62, '\n') + "\f" + "A" + std::string(62, '\n') + "\f");
}

}  // namespace
}  // namespace kv::tool::preview
