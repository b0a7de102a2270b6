#include "listings/album_listing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/listings/listing_fakes.h"
#include "tests/listings/listing_reference.h"

namespace kv::test {
namespace {

// 17 March 2026, 2:07 in the afternoon.
const CalendarDate kDate{2026, 3, 17};
const TimeOfDay kTime{14, 7};
const std::string kDateText = "MAR 17,2026";
const std::string kTimeText = " 2:07PM";

RecordingPrinter print(const std::vector<AlbumRecord>& albums, CalendarDate date = kDate,
                       TimeOfDay time = kTime) {
  RecordingPrinter printer;
  SetClock clock(date, time);
  AlbumListing listing(printer, clock);
  listing.open();
  for (const AlbumRecord& album : albums) listing.printAlbum(album);
  listing.close();
  return printer;
}

struct PagingCase {
  const char* name;
  int albums;
  int pages;
  int lines_on_last_page;
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, WholeListingIsByteExactSectionBySection) {
  const PagingCase& c = GetParam();
  std::vector<AlbumRecord> albums = numbered_albums(c.albums);
  RecordingPrinter printer = print(albums);
  EXPECT_EQ(printer.sections, ref_sections(albums, kDateText, kTimeText));
  EXPECT_EQ(printer.opens, 1);
  EXPECT_EQ(printer.closes, 1);
  // Counted independently of the reference: 327 per header, 105 per album line, 112 per footer,
  // plus the filler of the last page only.
  size_t expected_size = static_cast<size_t>(c.pages) * (327 + 112 + 1) +
                         static_cast<size_t>(c.albums) * 105 +
                         static_cast<size_t>(54 - c.lines_on_last_page);
  EXPECT_EQ(printer.stream().size(), expected_size);
  EXPECT_EQ(printer.stream().find('\f'), std::string::npos);  // never a form feed
}

INSTANTIATE_TEST_SUITE_P(AlbumListing, Paging,
                         ::testing::Values(PagingCase{"NoAlbums", 0, 1, 0},
                                           PagingCase{"OneAlbum", 1, 1, 1},
                                           PagingCase{"ExactlyOnePage", 54, 1, 54},
                                           PagingCase{"OneOver", 55, 2, 1},
                                           PagingCase{"TwoFullPages", 108, 2, 54},
                                           PagingCase{"PagesOf54And6", 60, 2, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixed parts written out as literal bytes, so that the reference writer itself is checked.
TEST(AlbumListing, EmptyListingMatchesLiteralBytes) {
  std::string expected =
      "\x1B\x0F\n\r"
      "                                  ALBUM LISTING\n\r"
      "                        MAR 17,2026               2:07PM\n"
      "\n\r"
      "TAPE #  GROUP NAME                     ALBUM NAME                     ORDER #      YEAR "
      "RELEASED  REORDER\n\r"
      "______  ______________________________ ______________________________ ____________ "
      "______________ _______\n\r\r"
      "\r" +
      std::string(54, '\n') + std::string(34, '\xCD') + "\xB5  PAGE #  1 \xC6" +
      std::string(57, '\xCD') + "\n\r\x1B\x12\n\r\r";
  EXPECT_EQ(print({}).stream(), expected);
}

TEST(AlbumListing, AlbumLineMatchesLiteralBytes) {
  RecordingPrinter printer = print({make_album(42, "THE GROUP", "THE ALBUM", "A-123", 1977, "Y")});
  ASSERT_EQ(printer.sections.size(), 3u);
  EXPECT_EQ(printer.sections[1],
            "  42    THE GROUP                      THE ALBUM                      A-123        "
            "    1977          Y\n\r\r");
}

TEST(AlbumListing, FullPageFooterHasOnlyTheCarriageReturnBeforeIt) {
  RecordingPrinter printer = print(numbered_albums(55));
  ASSERT_EQ(printer.sections.size(), 1u + 54 + 1 + 1 + 1 + 1);
  const std::string& footer1 = printer.sections[55];
  EXPECT_EQ(footer1.substr(0, 2), "\r\xCD");
  EXPECT_NE(footer1.find("PAGE #  1"), std::string::npos);
  const std::string& footer2 = printer.sections.back();
  EXPECT_EQ(footer2.substr(0, 55), std::string("\r").append(53, '\n') + "\xCD");
  EXPECT_NE(footer2.find("PAGE #  2"), std::string::npos);
}

struct ValueCase {
  const char* name;
  AlbumRecord album;
  std::string line;  // the 102 positions of the album line
};

class AlbumValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AlbumValues, PrintInTheirColumns) {
  RecordingPrinter printer = print({GetParam().album});
  ASSERT_EQ(printer.sections.size(), 3u);
  EXPECT_EQ(printer.sections[1], GetParam().line + "\n\r\r");
  EXPECT_EQ(printer.sections[1].size(), 105u);
}

// The line with its first eight columns (the tape number and the blanks after it) given.
std::string line_of(std::string tape8, std::string year4, char reorder) {
  return tape8 + std::string(30, 'N') + " " + std::string(30, 'A') + " " + std::string(12, 'O') +
         "     " + year4 + std::string(10, ' ') + reorder;
}

AlbumRecord full(int tape, int year, std::string reorder) {
  return make_album(tape, std::string(30, 'N'), std::string(30, 'A'), std::string(12, 'O'), year,
                    reorder);
}

INSTANTIATE_TEST_SUITE_P(
    AlbumListing, AlbumValues,
    ::testing::Values(
        // Every tape number prints in full: ending in column 4, where the numbers below 100 have
        // always stood, reaching into columns 1-2 from 100, taking columns 1-5 with five digits.
        ValueCase{"TapeZero", full(0, 1999, "Y"), line_of("   0    ", "1999", 'Y')},
        ValueCase{"TapeMinusFive", full(-5, 1999, "Y"), line_of("   5    ", "1999", 'Y')},
        ValueCase{"TapeNine", full(9, 1999, "Y"), line_of("   9    ", "1999", 'Y')},
        ValueCase{"TapeTen", full(10, 1999, "Y"), line_of("  10    ", "1999", 'Y')},
        ValueCase{"TapeNinetyNine", full(99, 1999, "Y"), line_of("  99    ", "1999", 'Y')},
        ValueCase{"TapeMinusNinetyNine", full(-99, 1999, "Y"), line_of("  99    ", "1999", 'Y')},
        ValueCase{"TapeHundred", full(100, 1999, "Y"), line_of(" 100    ", "1999", 'Y')},
        ValueCase{"TapeMinusHundred", full(-100, 1999, "Y"), line_of(" 100    ", "1999", 'Y')},
        ValueCase{"Tape999", full(999, 1999, "Y"), line_of(" 999    ", "1999", 'Y')},
        ValueCase{"TapeThousand", full(1000, 1999, "Y"), line_of("1000    ", "1999", 'Y')},
        ValueCase{"Tape9999", full(9999, 1999, "Y"), line_of("9999    ", "1999", 'Y')},
        ValueCase{"TapeMinus9999", full(-9999, 1999, "Y"), line_of("9999    ", "1999", 'Y')},
        ValueCase{"TapeTenThousand", full(10000, 1999, "Y"), line_of("10000   ", "1999", 'Y')},
        ValueCase{"TapeMinusTenThousand", full(-10000, 1999, "Y"),
                  line_of("10000   ", "1999", 'Y')},
        ValueCase{"TapeHighest", full(32767, 1999, "Y"), line_of("32767   ", "1999", 'Y')},
        ValueCase{"TapeMostNegative", full(-32768, 1999, "Y"), line_of("32768   ", "1999", 'Y')},
        ValueCase{"YearZero", full(1, 0, "Y"), line_of("   1    ", "   0", 'Y')},
        ValueCase{"YearNegative", full(1, -12, "Y"), line_of("   1    ", "  12", 'Y')},
        ValueCase{"YearOverflow", full(1, 10000, "Y"), line_of("   1    ", "****", 'Y')},
        ValueCase{"YearTop", full(1, 9999, "Y"), line_of("   1    ", "9999", 'Y')},
        ValueCase{"ReorderSmallY", full(1, 1980, "y"), line_of("   1    ", "1980", 'y')},
        ValueCase{"ReorderN", full(1, 1980, "N"), line_of("   1    ", "1980", 'N')},
        ValueCase{"ReorderBlank", full(1, 1980, " "), line_of("   1    ", "1980", ' ')},
        ValueCase{"BlankTexts", make_album(7, "", "", "", 1980, ""),
                  "   7" + std::string(83, ' ') + "1980" + std::string(11, ' ')},
        ValueCase{"LeadingBlanksKept", make_album(7, "  X", " Y", "   Z", 1980, "Y"),
                  "   7      X" + std::string(29, ' ') + "Y" + std::string(29, ' ') + "   Z" +
                      std::string(13, ' ') + "1980" + std::string(10, ' ') + "Y"}),
    [](const auto& info) { return std::string(info.param.name); });

// The screen shows bytes 0x00-0x1F and 0x7F as glyphs (the female sign, the inverse circle, the
// note, the left arrow), but a printer takes them as control codes: form feed, line feed,
// carriage return, escape. A stored control byte prints as a blank; the other bytes of code page
// 437, box characters and accented letters included, print as they are.
TEST(AlbumListing, StoredControlCodesPrintAsBlanks) {
  std::string all_controls;
  for (int byte = 0x00; byte <= 0x1F; ++byte) all_controls += static_cast<char>(byte);
  all_controls += '\x7F';  // 33 bytes: the first 30 in the group name, the rest in the album
  AlbumRecord album;
  album.TAPENUM = 7;
  album.NAME = Text<30>(all_controls.substr(0, 30));
  album.ALBUM = Text<30>(all_controls.substr(30) + "\x0C\x0A\x0D\x1B" + "ABC\x80\xCD\xFE\xFF" +
                         std::string(16, ' '));
  album.ORDERNUM = Text<12>("\x0C\x0A\x0D\x1BX-1\x1B\x7F\x20\x21\x09");
  album.YEARREL = 1984;
  album.REORDER = Text<1>("\x1B");
  RecordingPrinter printer = print({album});
  ASSERT_EQ(printer.sections.size(), 3u);
  EXPECT_EQ(printer.sections[1],
            "   7" + std::string(4, ' ') + std::string(30, ' ') + " " + std::string(7, ' ') +
                "ABC\x80\xCD\xFE\xFF" + std::string(16, ' ') + " " + "    X-1   ! " +
                std::string(5, ' ') + "1984" + std::string(10, ' ') + " " + "\n\r\r");
  // The only control codes of the whole listing are the page's own: condensed print on and off,
  // the line ends.
  const std::string stream = printer.stream();
  EXPECT_EQ(std::count(stream.begin(), stream.end(), '\x1B'), 2);
  EXPECT_EQ(stream.find_first_of(std::string("\x00\x0C\x7F", 3)), std::string::npos);
}

struct ClockCase {
  const char* name;
  CalendarDate date;
  TimeOfDay time;
  std::string line3;  // the header's date and time line, without its line feed
};

class HeaderClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(HeaderClock, PrintsDateAndTimeInTheirColumns) {
  const ClockCase& c = GetParam();
  std::string header = print({}, c.date, c.time).sections.front();
  size_t line3 = header.find("\n\r", header.find("ALBUM LISTING")) + 2;
  EXPECT_EQ(header.substr(line3, 57), c.line3 + "\n");
}

std::string line3(std::string date11, std::string time7) {
  return std::string(24, ' ') + date11 + std::string(14, ' ') + time7;
}

INSTANTIATE_TEST_SUITE_P(
    AlbumListing, HeaderClock,
    ::testing::Values(
        ClockCase{"FiveAfterMidnight", {2026, 1, 5}, {0, 5}, line3("JAN  5,2026", "12:05AM")},
        ClockCase{"HalfPastMidnight", {2026, 1, 15}, {0, 30}, line3("JAN 15,2026", "12:30AM")},
        ClockCase{"Noon", {2025, 2, 28}, {12, 0}, line3("FEB 28,2025", "12:00PM")},
        ClockCase{"QuarterPastNoon", {2024, 12, 31}, {12, 15}, line3("DEC 31,2024", "12:15PM")},
        ClockCase{"Afternoon", {2026, 6, 1}, {17, 7}, line3("JUN  1,2026", " 5:07PM")},
        ClockCase{"LastMinuteOfMorning", {2026, 7, 4}, {11, 59}, line3("JUL  4,2026", "11:59AM")},
        ClockCase{"LateEvening", {2026, 10, 10}, {23, 59}, line3("OCT 10,2026", "11:59PM")},
        ClockCase{"Morning", {1999, 9, 9}, {9, 0}, line3("SEP  9,1999", " 9:00AM")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlbumListing, ReadsTheTimeBeforeTheDateOnceAndPrintsThemOnEveryPage) {
  RecordingPrinter printer;
  SetClock clock({2026, 4, 5}, {0, 0});
  AlbumListing listing(printer, clock);
  listing.open();
  for (const AlbumRecord& album : numbered_albums(200)) listing.printAlbum(album);
  listing.close();
  EXPECT_EQ(clock.calls, "time date ");
  std::string stream = printer.stream();
  const std::string stamp = "APR  5,2026" + std::string(14, ' ') + "12:00AM\n";
  size_t headers = 0;
  for (size_t at = stream.find(stamp); at != std::string::npos; at = stream.find(stamp, at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, 4u);  // 200 albums: pages of 54, 54, 54 and 38
}

// The page counter never wraps: pages 1-99 print in columns 45-46 as they always have, from page
// 100 on three digits take columns 45-47 (the blank before the bracket). A full catalogue of
// 32,767 albums prints 607 pages; only page 1,000, which none reaches, prints asterisks.
TEST(AlbumListing, PageNumbersAtEveryWidthPrintInFullAndNeverWrap) {
  std::vector<AlbumRecord> albums(static_cast<size_t>(999 * 54 + 1),
                                  make_album(1, "G", "A", "O", 1980, "Y"));
  RecordingPrinter printer = print(albums);
  std::vector<std::string> footers;
  for (const std::string& section : printer.sections) {
    if (section.find("PAGE #") != std::string::npos) footers.push_back(section);
  }
  ASSERT_EQ(footers.size(), 1000u);
  struct PageCase {
    int page;
    const char* columns;  // columns 36-48 of the footer's rule
  };
  const PageCase cases[] = {
      {1, "  PAGE #  1 \xC6"},   {9, "  PAGE #  9 \xC6"},    {10, "  PAGE # 10 \xC6"},
      {99, "  PAGE # 99 \xC6"},  {100, "  PAGE # 100\xC6"},  {255, "  PAGE # 255\xC6"},
      {256, "  PAGE # 256\xC6"}, {260, "  PAGE # 260\xC6"},  {607, "  PAGE # 607\xC6"},
      {999, "  PAGE # 999\xC6"}, {1000, "  PAGE # ***\xC6"},
  };
  for (const PageCase& c : cases) {
    const std::string& footer = footers[static_cast<size_t>(c.page - 1)];
    const std::string rule = std::string(34, '\xCD') + "\xB5" + c.columns +
                             std::string(57, '\xCD') + "\n\r\x1B\x12\n\r\r";
    EXPECT_EQ(footer.substr(footer.find('\xCD')), rule) << c.page;
  }
  EXPECT_EQ(first_difference(printer.stream(), ref_listing(albums, kDateText, kTimeText)), "");
}

// 14,000 albums with tape numbers 1 to 14,000: 260 pages, byte for byte as the layout has it,
// and not one tape or page number printed as asterisks.
TEST(AlbumListing, FourteenThousandAlbumsPrintEveryTapeAndPageNumber) {
  std::vector<AlbumRecord> albums;
  for (int tape = 1; tape <= 14000; ++tape) {
    albums.push_back(make_album(tape, "GROUP " + std::to_string(100000 + tape),
                                "ALBUM " + std::to_string(tape), "ORD-" + std::to_string(tape),
                                1960 + tape % 40, tape % 3 ? "N" : "Y"));
  }
  RecordingPrinter printer = print(albums);
  const std::string stream = printer.stream();
  EXPECT_EQ(first_difference(stream, ref_listing(albums, kDateText, kTimeText)), "");
  EXPECT_EQ(stream.find("**"), std::string::npos);
  EXPECT_EQ(stream.size(), 260u * (327 + 112 + 1) + 14000u * 105 + (54 - 14000 % 54));
  // The last page: album 13,987 opens it, 14,000 closes it, footer 260.
  const size_t last_header = stream.rfind("\x1B\x0F");
  EXPECT_EQ(stream.substr(last_header + 327, 14), "13987   GROUP ");
  EXPECT_NE(stream.find("\n\r\r14000   GROUP 114000 "), std::string::npos);
  EXPECT_NE(stream.find("PAGE # 260\xC6"), std::string::npos);
  EXPECT_EQ(stream.find("PAGE # 261"), std::string::npos);
}

TEST(AlbumListing, EachRunStartsAtPageOneWithAFreshClockReading) {
  RecordingPrinter printer;
  SetClock clock(kDate, kTime);
  AlbumListing listing(printer, clock);
  for (int run = 0; run < 2; ++run) {
    listing.open();
    for (const AlbumRecord& album : numbered_albums(60)) listing.printAlbum(album);
    listing.close();
  }
  std::string one = ref_listing(numbered_albums(60), kDateText, kTimeText);
  EXPECT_EQ(printer.stream(), one + one);
  EXPECT_EQ(clock.calls, "time date time date ");
}

}  // namespace
}  // namespace kv::test
