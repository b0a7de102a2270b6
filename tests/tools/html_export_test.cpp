// kvtrack-util export --html as the user runs it, its markup read as text: every album in name
// order, names escaped, the heading, a page that names nothing outside itself, its size at a full
// catalogue, and the exit statuses. What the page does in a browser is html_page_test.cpp's.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/catalogue_dir.h"
#include "tests/tools/html_page_support.h"

namespace kv {
namespace {

using testing::CatalogueDir;
using testing::exported_albums;
using testing::page_rows;
using testing::write_page;

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Names that are markup, or hold what markup is made of; an accented one; one in another script.
const std::string kAlbums = testing::csv_row({{"TAPENUM", "12"},
                                              {"NAME", "Tom & Jerry's <Band>"},
                                              {"ALBUM", "\"Say \"\"Hi\"\" & <b>Bye</b>\""},
                                              {"ORDERNUM", "X&1"},
                                              {"YEARREL", "1970"},
                                              {"REORDER", "Y"}}) +
                            testing::csv_row({{"TAPENUM", "3"},
                                              {"NAME", "</td><script>alert(1)</script>"},
                                              {"ALBUM", "<!-- x -->"},
                                              {"ORDERNUM", "\"<a href=\"\"x\"\">\""},
                                              {"YEARREL", "1980"},
                                              {"REORDER", "N"}}) +
                            testing::csv_row({{"TAPENUM", "7"},
                                              {"NAME", "Motörhead"},
                                              {"ALBUM", "Ace of Spades"},
                                              {"ORDERNUM", "BRON 531"},
                                              {"YEARREL", "1980"}}) +
                            testing::csv_row({{"TAPENUM", "8"},
                                              {"NAME", "&amp; &lt;"},
                                              {"ALBUM", "\"'single' \"\"double\"\"\""},
                                              {"REORDER", "N"}}) +
                            testing::csv_row({{"TAPENUM", "20"},
                                              {"NAME", "Тихая Гавань"},
                                              {"ALBUM", "Ночь"},
                                              {"YEARREL", "1993"},
                                              {"REORDER", "Y"}});

TEST(KvtrackUtilExportHtml, EveryAlbumInNameOrderAsWrittenNeverAsMarkup) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");
  const std::time_t before = std::time(nullptr);
  testing::Page page = write_page(dir);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "");
  // The rows are the export's albums, field by field, in name order.
  EXPECT_EQ(page_rows(page.html), exported_albums(dir));
  // Nothing of the names became markup: the page's own tags alone.
  EXPECT_FALSE(holds(page.html, "<b>")) << page.html;
  EXPECT_FALSE(holds(page.html, "<!-- x")) << page.html;
  EXPECT_FALSE(holds(page.html, "<a ")) << page.html;
  EXPECT_FALSE(holds(page.html, "alert(1)</script>"));
  EXPECT_TRUE(holds(page.html, "<td>&lt;/td&gt;&lt;script&gt;alert(1)&lt;/script&gt;<td>"));
  EXPECT_TRUE(holds(page.html, "<td>&amp;amp; &amp;lt;<td>&#39;single&#39; &quot;double&quot;"));
  // The heading: the catalogue's size and when the page was written, to the minute.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page.html, m,
                                std::regex("<p id=\"kv-about\">5 albums, written <time datetime=\""
                                           "(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d)\">"
                                           "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d)</time></p>")))
      << page.html.substr(0, 4000);
  auto minute = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text);
  };
  EXPECT_GE(m[2].str(), minute(before));
  EXPECT_LE(m[2].str(), minute(after));
  EXPECT_EQ(m[1].str(), std::regex_replace(m[2].str(), std::regex(" "), "T"));
  // A real table: the columns under their headings, tape number first.
  EXPECT_TRUE(holds(page.html,
                    "<thead><tr><th scope=\"col\" data-tape>TAPE #<th scope=\"col\" "
                    "data-searched>GROUP NAME<th scope=\"col\" data-searched>ALBUM NAME<th "
                    "scope=\"col\" data-searched>ORDER #<th scope=\"col\">YEAR<th scope=\"col\" "
                    "data-reorder"));
  EXPECT_TRUE(holds(page.html, "<title>KIVOTRACK albums (5 albums)</title>"));
}

TEST(KvtrackUtilExportHtml, TheSizeOfAnyCatalogueAndAStoredControlByte) {
  CatalogueDir dir;
  testing::Page page = write_page(dir);
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_TRUE(holds(page.html, ">0 albums, written ")) << page.html.substr(0, 3000);
  EXPECT_TRUE(page_rows(page.html).empty());

  AlbumRecord planted;  // a bell and a tab, which neither the form nor import lets in
  planted.TAPENUM = 30;
  planted.NAME.assign("MOT\007LEY\tCR\232E");  // and Ü in code page 437
  planted.ALBUM.assign("Dr. Feelgood");
  dir.plant({planted});
  page = write_page(dir);
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_TRUE(holds(page.html, ">1 album, written ")) << page.html.substr(0, 3000);
  // A control byte shows as U+FFFD: no search can type it, as find's TEXT cannot hold one.
  const std::vector<std::vector<std::string>> expected = {
      testing::exported_cells({{"TAPENUM", "30"},
                               {"NAME",
                                "MOT\xEF\xBF\xBDLEY\xEF\xBF\xBD"
                                "CR\xC3\x9C"
                                "E"},
                               {"ALBUM", "Dr. Feelgood"}})};
  EXPECT_EQ(page_rows(page.html), expected);
}

// Nothing the page names lies outside it: no address in an attribute but the empty icon
// written in it, no style sheet or font from elsewhere, and nothing in its script that asks
// the network for anything or makes an element that loads a file.
TEST(KvtrackUtilExportHtml, TheMarkupNamesNothingOutsideThePage) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");
  testing::Page page = write_page(dir);
  ASSERT_EQ(page.status, 0) << page.err;
  const std::string& html = page.html;
  // The tags, the text of the script and style elements left out (a name's < is &lt; in it).
  const std::string markup =
      std::regex_replace(html, std::regex("<(script|style)([^>]*)>[^]*?</\\1>"), "<$1$2></$1>");
  const std::regex tag("<[a-zA-Z][^>]*>");
  const std::regex attribute(
      "\\s(src|href|srcset|action|formaction|poster|data|background|ping|manifest|xlink:href|"
      "http-equiv)\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)",
      std::regex::icase);
  std::vector<std::string> addresses;
  for (auto t = std::sregex_iterator(markup.begin(), markup.end(), tag);
       t != std::sregex_iterator(); ++t) {
    const std::string text = (*t)[0].str();
    for (auto a = std::sregex_iterator(text.begin(), text.end(), attribute);
         a != std::sregex_iterator(); ++a) {
      addresses.push_back((*a)[0].str());
    }
  }
  EXPECT_EQ(addresses, std::vector<std::string>{" href=\"data:,\""});
  for (const char* outside :
       {"url(", "@import", "@font-face", "fetch(", "XMLHttpRequest", "import(", "importScripts",
        "Worker(", "sendBeacon", "WebSocket", "EventSource", "window.open", "<iframe", "<img",
        "<link rel=\"stylesheet", "<object", "<embed", "<base", "<meta http-equiv"}) {
    EXPECT_FALSE(holds(html, outside)) << outside;
  }
  const std::regex made("createElement\\(\\s*\"([a-z]+)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), made); it != std::sregex_iterator();
       ++it) {
    EXPECT_EQ((*it)[1].str(), "tbody");
  }
  // The page's own scripts and their data, and no script element of a name's.
  size_t scripts = 0;
  for (size_t at = 0; (at = html.find("<script", at)) != std::string::npos; ++at) ++scripts;
  EXPECT_EQ(scripts, 3u);
}

// A catalogue full to its last tape number, names of 15 letters and order numbers of 10: the
// page stays within 5 MB, small enough to mail and to load on a phone.
TEST(KvtrackUtilExportHtml, AFullCatalogueInAtMostFiveMegabytes) {
  CatalogueDir dir;
  std::string rows;
  unsigned seed = 12345;
  auto letters = [&](size_t n) {
    std::string word;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245 + 12345;
      word += static_cast<char>('A' + (seed >> 16) % 26);
    }
    return word;
  };
  for (int tape = 1; tape <= kLastTapeNumber; ++tape) {
    rows += testing::csv_row({{"TAPENUM", std::to_string(tape)},
                              {"NAME", letters(15)},
                              {"ALBUM", letters(15)},
                              {"ORDERNUM", "LP-" + letters(7)},
                              {"YEARREL", std::to_string(1950 + tape % 70)},
                              {"REORDER", tape % 7 == 0 ? "Y" : "N"}});
  }
  dir.import(rows);
  testing::Page page = write_page(dir);
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page_rows(page.html).size(), 32767u);
  EXPECT_LE(page.html.size(), 5'000'000u);
  EXPECT_TRUE(holds(page.html, ">32,767 albums, written "));
}

TEST(KvtrackUtilExportHtml, ADamagedSlotIsToldAndEveryOtherAlbumIsOnThePage) {
  CatalogueDir dir;
  dir.import(testing::csv_rows({testing::album(1, "QUEEN", "A Night at the Opera", "", 1975, "N"),
                                testing::album(2, "QUEEN", "News of the World", "", 1977, "N"),
                                testing::album(3, "QUEEN", "The Game", "", 1980, "N")}));
  const auto data_path = dir.path() / "KVTRACK.DAT";
  std::string data = testing::read_file(data_path);
  const size_t slot2 = 4096 + 128;
  data[slot2 + 8 + 2] ^= 0x20;  // the first byte of record 2's NAME
  testing::write_file(data_path, data);

  testing::Page page = write_page(dir);
  EXPECT_EQ(page.status, 1);
  ASSERT_EQ(page_rows(page.html).size(), 2u);
  EXPECT_EQ(page_rows(page.html)[0][0], "1");
  EXPECT_EQ(page_rows(page.html)[1][0], "3");
  EXPECT_TRUE(holds(page.html, ">2 albums, written "));
  EXPECT_TRUE(holds(page.html, "The catalogue is damaged"));
  EXPECT_TRUE(holds(page.err, "slot 2 at byte " + std::to_string(slot2))) << page.err;
  EXPECT_TRUE(holds(page.err, "every album that could be read is on the page")) << page.err;
  EXPECT_EQ(testing::read_file(data_path), data);  // left as it was
}

TEST(KvtrackUtilExportHtml, UsageAndStops) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");
  struct Case {
    const char* args;
    int status;
    const char* told;
  };
  const Case cases[] = {
      {"--order record", 2, "export: --html writes the albums in name order"},
      {"--order name", 2, "Try 'kvtrack-util --help'."},
      {"page", 2, "export: unexpected argument page"},
      {"-C nowhere", 255, "nowhere/KVTRACK.DAT"},
  };
  for (const Case& c : cases) {
    testing::Page page = write_page(dir, c.args);
    EXPECT_EQ(page.status, c.status) << c.args << "\n" << page.err;
    EXPECT_TRUE(holds(page.err, c.told)) << c.args << "\n" << page.err;
    if (c.status == 2) {
      EXPECT_EQ(page.html, "") << c.args;
    }
  }
  int status = -1;
  testing::run_command(testing::util_path() + " export --html >/dev/full 2>full.err", &status);
  EXPECT_EQ(status, 255);
  EXPECT_TRUE(holds(testing::read_file(dir.path() / "full.err"),
                    "the page could not be written on standard output"));
  std::string help = testing::run_command(testing::util_path() + " --help", &status);
  EXPECT_TRUE(holds(help, "\n  export --html ")) << help;
}

}  // namespace
}  // namespace kv
