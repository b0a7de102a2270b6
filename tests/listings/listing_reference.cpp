/*
 * Builds the bytes a printed album listing is expected to have, and the album rows tests feed into
 * it. Small helpers make fixed-width pieces, the header, line and footer functions join them, and
 * ref_sections decides where pages break; ref_listing only concatenates its sections. The row
 * makers go through make_album, which brings text fields to full width before a line is laid out.
 * No state is kept between calls, and the caller supplies the date and time.
 */
#include "tests/listings/listing_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kv::test {
namespace {

std::string padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

std::string blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

}  // namespace

std::string ref_number(long value, int width) {
  char buffer[32];
  // The width given to %*ld is a minimum, so a longer number comes out whole and its length shows
  // the overflow: at width 4, -45 gives two blanks and 45, while 12345 gives four asterisks.
  // Widths must stay below 32 to fit the buffer.
  int length = std::snprintf(buffer, sizeof buffer, "%*ld", width, std::labs(value));
  if (length > width) return std::string(static_cast<size_t>(width), '*');
  return buffer;
}

std::string ref_header(const std::string& date11, const std::string& time7) {
  std::string s;
  s += "\x1B\x0F\n\r";
  s += blanks(34) + "ALBUM LISTING" + "\n\r";
  // The date starts 24 bytes into this line and the time 49 (24 + 11 + 14);
  // listing_script_test.cpp cuts them out at these offsets.
  s += blanks(24) + date11 + blanks(14) + time7 + "\n";
  s += "\n\r";
  s += "TAPE #  GROUP NAME                     ALBUM NAME                     ORDER #      YEAR "
       "RELEASED  REORDER\n\r";
  s += std::string(6, '_') + "  " + std::string(30, '_') + " " + std::string(30, '_') + " " +
       std::string(12, '_') + " " + std::string(14, '_') + " " + std::string(7, '_') + "\n\r\r";
  return s;
}

std::string ref_tape_columns(long tape) {
  std::string digits = std::to_string(std::labs(tape));
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return padded(digits, 8);
}

std::string ref_page_columns(int page) {
  std::string digits = std::to_string(page);
  if (digits.size() < 3) return ref_number(page, 2) + " ";
  return digits.size() == 3 ? digits : "***";
}

std::string ref_album_line(const AlbumRecord& a) {
  return ref_tape_columns(a.TAPENUM) + a.NAME.str() + " " + a.ALBUM.str() + " " + a.ORDERNUM.str() +
         blanks(5) + ref_number(a.YEARREL, 4) + blanks(10) + a.REORDER.str() + "\n\r\r";
}

std::string ref_footer(int empty_body_lines, int page) {
  std::string s = "\r";
  s.append(static_cast<size_t>(empty_body_lines), '\n');
  // 34 + 1 + 9 bytes put the page number at column 45, and the whole rule is 105 wide, like the
  // header's underscores.
  s += std::string(34, '\xCD') + "\xB5" + "  PAGE # " + ref_page_columns(page) + "\xC6" +
       std::string(57, '\xCD') + "\n\r";
  s += "\x1B\x12\n\r\r";
  return s;
}

std::vector<std::string> ref_sections(const std::vector<AlbumRecord>& albums,
                                      const std::string& date11, const std::string& time7) {
  std::vector<std::string> out{ref_header(date11, time7)};
  int page = 1;
  int on_page = 0;
  for (const AlbumRecord& album : albums) {
    // Tested before a line is added, so exactly 54 albums leave no empty second page. With 60,
    // page 1 closes without filler and page 2 holds 6 lines and 48 line feeds; an empty list still
    // gets a header and a footer.
    if (on_page == 54) {
      out.push_back(ref_footer(0, page++));
      out.push_back(ref_header(date11, time7));
      on_page = 0;
    }
    out.push_back(ref_album_line(album));
    ++on_page;
  }
  out.push_back(ref_footer(54 - on_page, page));
  return out;
}

std::string ref_listing(const std::vector<AlbumRecord>& albums, const std::string& date11,
                        const std::string& time7) {
  std::string all;
  for (const std::string& section : ref_sections(albums, date11, time7)) all += section;
  return all;
}

std::string first_difference(const std::string& printed, const std::string& expected) {
  if (printed == expected) return "";
  const auto [at, _] =
      std::mismatch(printed.begin(), printed.end(), expected.begin(), expected.end());
  const size_t offset = static_cast<size_t>(at - printed.begin());
  // Starts up to 200 bytes early to show context: a difference at byte 1000 shows bytes 800 to
  // 1199.
  const size_t from = offset < 200 ? 0 : offset - 200;
  auto excerpt = [&](const std::string& s) {
    return from < s.size() ? s.substr(from, 400) : std::string("(the end)");
  };
  return "the streams differ from byte " + std::to_string(offset) + " (of " +
         std::to_string(printed.size()) + " printed, " + std::to_string(expected.size()) +
         " expected); from byte " + std::to_string(from) + ":\nprinted:  " + excerpt(printed) +
         "\nexpected: " + excerpt(expected);
}

AlbumRecord make_album(int tape, std::string name, std::string album, std::string order, int year,
                       std::string reorder) {
  AlbumRecord r;
  r.TAPENUM = static_cast<int16_t>(tape);
  r.NAME = Text<30>(padded(name, 30));
  r.ALBUM = Text<30>(padded(album, 30));
  r.ORDERNUM = Text<12>(padded(order, 12));
  r.YEARREL = static_cast<int16_t>(year);
  r.REORDER = Text<1>(padded(reorder, 1));
  return r;
}

std::vector<AlbumRecord> numbered_albums(int count, int first_tape) {
  std::vector<AlbumRecord> out;
  for (int i = 0; i < count; ++i) {
    int tape = first_tape + i;
    // Tape 123 is stored as 23 in "GROUP 12"; the album name keeps the full number, so rows stay
    // distinct past 99.
    out.push_back(make_album(tape % 100, "GROUP " + std::to_string(tape / 10),
                             "ALBUM NUMBER " + std::to_string(tape), "ORD-" + std::to_string(tape),
                             1960 + tape % 40, tape % 3 == 0 ? "Y" : " "));
  }
  return out;
}

std::vector<AlbumRecord> catalogue_of_500() {
  std::vector<AlbumRecord> rows;
  const char* marks[] = {"Y", "y", "N", ""};
  for (int i = 0; i < 500; ++i) {
    // Picks 3, 11, ... 475, which is 60 rows, all with a blank reorder mark because i % 4 is 3.
    bool big = i % 8 == 3 && i < 8 * 60;
    std::string group = big ? "BIG GROUP" : (i % 2 ? "AFTER " : "ACE ") + std::to_string(i % 37);
    if (i % 50 == 6) group = "big group";  // i % 8 is never 3 here
    // 7919 shares no factor with 1000, so the 500 titles differ and are out of file order.
    std::string album = "TITLE " + std::to_string((i * 7919) % 1000);
    rows.push_back(
        make_album(i + 1, group, album, "CL-" + std::to_string(i), 1950 + i % 70, marks[i % 4]));
  }
  return rows;
}

std::vector<AlbumRecord> in_name_order(std::vector<AlbumRecord> albums) {
  std::stable_sort(albums.begin(), albums.end(), [](const AlbumRecord& a, const AlbumRecord& b) {
    if (a.NAME.view() != b.NAME.view()) return a.NAME.view() < b.NAME.view();
    return a.ALBUM.view() < b.ALBUM.view();
  });
  return albums;
}

}  // namespace kv::test
