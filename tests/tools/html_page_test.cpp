// The page of kvtrack-util export --html in a real browser, headless Chromium: its search shows
// the albums `kvtrack-util find` lists, for names of every accented letter of code page 437 and
// as collectors write them; the reorder switch and the order by tape number; the state in the
// address's fragment; the whole table without scripts; a phone's width and print; and not one
// request outside the page, loaded with the network off where that is permitted (unshare -n).
//
// Each test starts the browser once and makes many checks in it: a page runs its searches one
// after another through the fragment and gives back the rows it showed for each. Where Chromium
// is missing or cannot start, the tests are skipped with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/chromium.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/html_page_support.h"

namespace kv {
namespace {

using testing::CatalogueDir;
using testing::Chromium;
using testing::found_by_find;
using testing::joined;
using testing::json_quote;

// Every glyph of code page 437 beyond ASCII, each in a group name of its own between two Q's
// (tape 100 + the byte), so that a search for one letter finds exactly the albums of the glyphs
// that fold to it; and names as collectors write them, with accents of both cases, letters code
// page 437 lacks (import spells them), a name in Cyrillic, and names that hold markup. Order
// numbers begin with ZQ, which no name holds, and no search of the names is a whole number: find
// does not look at either yet.
std::string accented_albums() {
  std::string rows;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    rows +=
        testing::csv_row({{"TAPENUM", std::to_string(100 + byte)},
                          {"NAME", "Q" + cp437::glyph_utf8(static_cast<unsigned char>(byte)) + "Q"},
                          {"ALBUM", "GLYPH"},
                          {"REORDER", byte % 3 == 0 ? "Y" : "N"}});
  }
  return rows +
         testing::csv_row({{"TAPENUM", "1"},
                           {"NAME", "Motörhead"},
                           {"ALBUM", "Ace of Spades"},
                           {"ORDERNUM", "ZQ-101"},
                           {"YEARREL", "1980"},
                           {"REORDER", "Y"}}) +
         testing::csv_row({{"TAPENUM", "2"},
                           {"NAME", "MOTÖRHEAD"},
                           {"ALBUM", "Overkill"},
                           {"ORDERNUM", "ZQ-102"},
                           {"YEARREL", "1979"},
                           {"REORDER", "N"}}) +
         testing::csv_row({{"TAPENUM", "3"},
                           {"NAME", "Björk"},
                           {"ALBUM", "Début"},
                           {"ORDERNUM", "ZQ-103"},
                           {"YEARREL", "1993"}}) +
         testing::csv_row({{"TAPENUM", "4"},
                           {"NAME", "Sigur Rós"},
                           {"ALBUM", "Ágætis byrjun"},
                           {"ORDERNUM", "ZQ-104"},
                           {"YEARREL", "1999"},
                           {"REORDER", "Y"}}) +
         testing::csv_row({{"TAPENUM", "5"},
                           {"NAME", "Røyksopp"},
                           {"ALBUM", "Melody A.M."},
                           {"ORDERNUM", "ZQ-105"},
                           {"YEARREL", "2001"},
                           {"REORDER", "N"}}) +
         testing::csv_row({{"TAPENUM", "6"},
                           {"NAME", "Ænima Tribute"},
                           {"ALBUM", "Straße 9"},
                           {"ORDERNUM", "ZQ-106"},
                           {"YEARREL", "1996"},
                           {"REORDER", "N"}}) +
         testing::csv_row({{"TAPENUM", "7"},
                           {"NAME", "Mötley Crüe"},
                           {"ALBUM", "Dr. Feelgood"},
                           {"ORDERNUM", "ZQ-107"},
                           {"YEARREL", "1989"},
                           {"REORDER", "Y"}}) +
         testing::csv_row({{"TAPENUM", "8"},
                           {"NAME", "Beyoncé"},
                           {"ALBUM", "Lemonade"},
                           {"YEARREL", "2016"},
                           {"REORDER", "N"}}) +
         testing::csv_row(
             {{"TAPENUM", "9"}, {"NAME", "Ñu"}, {"ALBUM", "Canción"}, {"YEARREL", "1980"}}) +
         testing::csv_row({{"TAPENUM", "10"},
                           {"NAME", "Łódź Brass"},
                           {"ALBUM", "Dvořák Suite"},
                           {"YEARREL", "1985"},
                           {"REORDER", "N"}}) +
         testing::csv_row({{"TAPENUM", "11"}, {"NAME", "Café Ñandú"}, {"ALBUM", "Señorita"}}) +
         testing::csv_row({{"TAPENUM", "12"},
                           {"NAME", "Tom & Jerry's <Band>"},
                           {"ALBUM", "\"Say \"\"Hi\"\" & <b>Bye</b>\""},
                           {"ORDERNUM", "ZQ-112"},
                           {"YEARREL", "1970"},
                           {"REORDER", "Y"}}) +
         testing::csv_rows({testing::album(13, "a-ha", "Hunting High and Low", "", 1985, "N"),
                            testing::album(14, "ABBA", "Gold", "ZQ-114", 1992, "N")}) +
         testing::csv_row({{"TAPENUM", "15"},
                           {"NAME", "Ærlig Gruppe"},
                           {"ALBUM", "Østvind"},
                           {"REORDER", "Y"}}) +
         testing::csv_row(
             {{"TAPENUM", "16"}, {"NAME", "Тихая Гавань"}, {"ALBUM", "Ночь"}, {"REORDER", "N"}}) +
         testing::csv_row({{"TAPENUM", "17"},
                           {"NAME", "ÉLODIE"},
                           {"ALBUM", "Été indien"},
                           {"ORDERNUM", "ZQ-117"},
                           {"YEARREL", "2004"},
                           {"REORDER", "Y"}});
}

// Searches of the names, each looked for by find and by the page.
std::vector<std::string> name_searches(const std::vector<std::vector<std::string>>& albums) {
  std::vector<std::string> searches;
  // Each glyph in its group name, and each plain letter an accented one folds to.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string search = "Q";
    search += cp437::glyph_utf8(static_cast<unsigned char>(byte));
    searches.push_back(search + "Q");
  }
  for (const char* letters : {"a", "ae", "c", "e", "f", "i", "n", "o", "ss", "u", "y"}) {
    searches.push_back("q" + std::string(letters) + "q");
  }
  // As a collector types them: without accents, with other ones, in either case, letters code
  // page 437 lacks as import spelled them, an accent typed apart (e and U+0301), a soft hyphen.
  for (const char* text : {"motorhead",
                           "MOTÖRHEAD",
                           "öRH",
                           "mot",
                           "björk",
                           "BJORK",
                           "debut",
                           "DÉBUT",
                           "sigur ros",
                           "agaetis",
                           "ÁGÆTIS",
                           "ágætis",
                           "royksopp",
                           "Røyksopp",
                           "RØYK",
                           "ænima",
                           "AENIMA",
                           "strasse",
                           "STRAß",
                           "crue",
                           "CRÜE",
                           "mötley",
                           "beyonce",
                           "BEYONCÉ",
                           "ñu",
                           "cancion",
                           "CANCIÓN",
                           "lodz",
                           "ŁÓDŹ",
                           "łódź",
                           "dvorak",
                           "DVOŘÁK",
                           "café ñandú",
                           "CAFE NANDU",
                           "senorita",
                           "elodie",
                           "ete",
                           "ÉTÉ",
                           "de\xCC\x81"
                           "but",
                           "bj\xC2\xAD"
                           "ork",
                           "ostvind",
                           "ØSTVIND",
                           "aerlig",
                           "tihaa",
                           "gavan'",
                           "&",
                           "<",
                           "\"",
                           "'",
                           "<b>",
                           "jerry's",
                           "\"hi\"",
                           "-ha",
                           "a",
                           "e",
                           "o",
                           "gold",
                           "zzz",
                           "abba ",
                           "abba gold",
                           "ace  of"}) {
    searches.push_back(text);
  }
  // Every album's group and album name as export writes them, in small letters (those of the
  // glyphs' albums are the searches above).
  for (const auto& album : albums) {
    if (album[2] == "GLYPH") continue;
    for (size_t field : {1, 2}) {
      std::string text = album[field];
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      searches.push_back(text);
    }
  }
  std::vector<std::string> once;
  for (const std::string& s : searches) {
    if (std::find(once.begin(), once.end(), s) == once.end()) once.push_back(s);
  }
  return once;
}

std::string encoded(const std::string& text) {  // as encodeURIComponent writes it
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Sets the fragment to each of `fragments` in turn, as a link or the address bar would, and
// gives back, a line for each, the tape numbers of the rows the table then shows.
std::string rows_for_fragments(Chromium& browser, const std::string& tab,
                               const std::vector<std::string>& fragments) {
  std::string list = "[";
  for (const std::string& f : fragments) {
    if (list.size() > 1) list += ',';
    list += json_quote(f);
  }
  list += "]";
  return browser.evaluate(tab, R"((async (fragments) => {
    const out = [];
    for (const fragment of fragments) {
      const before = location.hash;
      const changed = new Promise((done) => addEventListener("hashchange", done, { once: true }));
      location.hash = fragment;
      if (location.hash !== before) await changed;  // after the page's own listener
      out.push(kvShownTapes());
    }
    return out.join("\n");
  })()" + list + ")");
}

// What the table shows, read as a person would see it: the rows of its bodies that are shown,
// every one of the view's after "Show more" was pressed until there were no more.
constexpr const char* kShownTapes = R"(
  window.kvShownRows = () => {
    const more = document.getElementById("kv-more");
    while (more.checkVisibility()) more.querySelector("button").click();
    return [...document.getElementById("kv-albums").tBodies]
        .flatMap((body) => [...body.rows])
        .filter((row) => !row.closest("[hidden]") && row.checkVisibility());
  };
  window.kvShownTapes = () => kvShownRows().map((row) => row.cells[0].textContent).join(" ");
  // The fragment set as a link sets it; done once the page has followed it.
  window.kvGo = (fragment) => new Promise((done) => {
    const before = location.hash;
    addEventListener("hashchange", () => done(location.hash), { once: true });
    location.hash = fragment;
    if (location.hash === before) done(location.hash);
  });
  window.kvShownCells = () =>
      JSON.stringify(kvShownRows().map((row) => [...row.cells].map((c) => c.textContent)));
  "ready")";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!text.empty() && text.back() == '\n') lines.push_back("");
  return lines;
}

// The browser, or why the tests cannot use one here.
struct Browser {
  testing::TempDir profile{"kvchromium"};
  std::optional<Chromium> chromium;
  std::string why_not;
  bool network_off = false;

  Browser() {
    const std::string binary = testing::find_chromium();
    if (binary.empty()) {
      why_not =
          "chromium is not installed (Debian's package chromium, or a browser named in "
          "KV_CHROMIUM): the page is not tried in a browser";
      return;
    }
    network_off = testing::may_unshare_network();
    try {
      chromium.emplace(binary, profile.path(), network_off);
    } catch (const std::exception& e) {
      why_not = std::string("chromium cannot run here: ") + e.what();
    }
    if (!network_off) {
      std::printf(
          "unshare -n is not permitted here: the page is loaded with the network on, "
          "and the requests it makes are checked all the same\n");
    }
  }
  ~Browser() {
    chromium.reset();  // before its profile is removed
  }
};

// Every request the page made was for the page itself (its empty icon is written in it).
void expect_no_request_outside(const Chromium& browser, const std::string& url) {
  EXPECT_FALSE(browser.requests().empty());
  for (const std::string& request : browser.requests()) {
    const std::string address = request.substr(0, request.find('#'));
    EXPECT_TRUE(address == url || address == "data:,") << request;
  }
}

// The albums of `tapes` (in the order given) whose reorder mark is Y.
std::vector<std::string> marked(const std::vector<std::string>& tapes,
                                const std::vector<std::vector<std::string>>& albums) {
  std::set<std::string> y;
  for (const auto& album : albums) {
    if (album[5] == "Y") y.insert(album[0]);
  }
  std::vector<std::string> out;
  for (const std::string& t : tapes) {
    if (y.count(t)) out.push_back(t);
  }
  return out;
}

std::vector<std::string> by_tape(std::vector<std::string> tapes) {
  std::stable_sort(tapes.begin(), tapes.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a) < std::stoi(b);
  });
  return tapes;
}

std::vector<std::string> tapes_of(const std::vector<std::vector<std::string>>& albums) {
  std::vector<std::string> tapes;
  for (const auto& album : albums) tapes.push_back(album[0]);
  return tapes;
}

// The albums, in name order, whose tape number is `text` (a whole number) or whose group name,
// album name or order number holds it; `text` of digits, capitals and signs, which need no
// folding.
std::vector<std::string> found_by_number(const std::string& text,
                                         const std::vector<std::vector<std::string>>& albums) {
  std::vector<std::string> out;
  for (const auto& album : albums) {
    const bool whole_number =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    bool found = whole_number && std::stoi(album[0]) == std::stoi(text);
    for (size_t field : {1, 2, 3}) {
      std::string upper = album[field];
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      found = found || upper.find(text) != std::string::npos;
    }
    if (found) out.push_back(album[0]);
  }
  return out;
}

TEST(HtmlPage, SearchesShowTheAlbumsFindListsAndTheFragmentKeepsThem) {
  CatalogueDir dir;
  dir.import(accented_albums(), "--keep-case");
  const testing::Page page = testing::write_page(dir);
  ASSERT_EQ(page.status, 0) << page.err;
  const auto albums = testing::exported_albums(dir);
  const std::vector<std::string> all = tapes_of(albums);
  Browser b;
  if (!b.chromium) GTEST_SKIP() << b.why_not;
  Chromium& browser = *b.chromium;
  const std::string url = testing::page_url(dir);
  const std::string tab = browser.new_page();
  browser.load(tab, url);
  ASSERT_EQ(browser.evaluate(tab, kShownTapes), "ready");
  EXPECT_EQ(browser.evaluate(tab, "kvShownTapes()"), joined(all));

  // The searches of names, each against find.
  const std::vector<std::string> searches = name_searches(albums);
  std::vector<std::string> fragments;
  for (const std::string& s : searches) fragments.push_back("q=" + encoded(s));
  // The switches and the order, alone and with a search, in either order in the fragment; and
  // what find does not look at yet, the tape and order numbers.
  const std::string ote = "q=" + encoded("ote");
  const std::vector<std::pair<std::string, std::vector<std::string>>> more = {
      {"reorder", marked(all, albums)},
      {"sort=tape", by_tape(all)},
      {"sort=name", all},
      {"reorder&sort=tape", by_tape(marked(all, albums))},
      {"q=mot&sort=tape", by_tape(found_by_find("mot"))},
      {"sort=tape&" + ote + "&reorder", by_tape(marked(found_by_find("ote"), albums))},
      {"reorder&q=e", marked(found_by_find("e"), albums)},
      {"q=%D0%A2%D0%B8%D1%85%D0%B0%D1%8F", {}},  // Тихая: the page does not spell Cyrillic
      {"q=%F0%9F%8E%B5", {}},                    // a pictograph, which no name holds
      {"q=14", found_by_number("14", albums)},
      {"q=7", found_by_number("7", albums)},
      {"q=" + encoded("zq-10"), found_by_number("ZQ-10", albums)},
      {"q=ZQ-117", {"17"}},
      {"q=%E0%A4", {}},   // not UTF-8 when decoded: taken as written, found nowhere
      {"q=%20%20", all},  // blanks alone, passed over as find passes them: no search (find
                          // refuses such a TEXT)
      {"", all},
  };
  for (const auto& [fragment, expected] : more) fragments.push_back(fragment);
  const std::vector<std::string> shown = lines_of(rows_for_fragments(browser, tab, fragments));
  ASSERT_EQ(shown.size(), fragments.size());
  for (size_t i = 0; i < searches.size(); ++i) {
    EXPECT_EQ(shown[i], joined(found_by_find(searches[i]))) << "search \"" << searches[i] << "\"";
  }
  for (size_t i = 0; i < more.size(); ++i) {
    EXPECT_EQ(shown[searches.size() + i], joined(more[i].second)) << "#" << more[i].first;
  }

  // Typed in the box, a key at a time: the rows follow, and so does the fragment.
  browser.evaluate(tab, "document.getElementById('kv-q').focus(); 'focused'");
  for (const char* key : {"b", "j", "ö", "r"}) {
    browser.call("Input.insertText", "{\"text\":" + json_quote(key) + "}", tab);
  }
  EXPECT_EQ(browser.evaluate(tab, "location.hash + ' ' + kvShownTapes()"),
            "#q=bj%C3%B6r " + joined(found_by_find("björ")));
  browser.evaluate(tab, "document.getElementById('kv-reorder').click(); 'clicked'");
  EXPECT_EQ(browser.evaluate(tab, "location.hash + ' ' + kvShownTapes()"),
            "#q=bj%C3%B6r&reorder " + joined(marked(found_by_find("björ"), albums)));
  browser.evaluate(tab, R"(const box = document.getElementById("kv-q");
      box.value = "";
      box.dispatchEvent(new Event("input", { bubbles: true }));
      const sort = document.getElementById("kv-sort");
      sort.value = "tape";
      sort.dispatchEvent(new Event("change", { bubbles: true }));
      "chosen")");
  EXPECT_EQ(browser.evaluate(tab, "location.hash + ' ' + kvShownTapes()"),
            "#reorder&sort=tape " + joined(by_tape(marked(all, albums))));
  EXPECT_EQ(browser.evaluate(tab, "document.getElementById('kv-count').textContent"),
            std::to_string(marked(all, albums).size()) + " of " + std::to_string(all.size()));

  // A bookmark: the page opened with a search in its address shows it at once.
  const std::string bookmarked = browser.new_page();
  browser.load(bookmarked, url + "#q=m%C3%B6t&sort=tape");
  browser.evaluate(bookmarked, kShownTapes);
  EXPECT_EQ(browser.evaluate(bookmarked,
                             "[document.getElementById('kv-q').value, "
                             "document.getElementById('kv-sort').value, "
                             "document.getElementById('kv-reorder').checked, kvShownTapes()]"
                             ".join('|')"),
            "möt|tape|false|" + joined(by_tape(found_by_find("möt"))));

  expect_no_request_outside(browser, url);
}

// The tape and order numbers as find is to look for them: each kind of case waits for a find
// that lists albums by it.
TEST(HtmlPage, TapeAndOrderNumbersFindWhatFindFinds) {
  CatalogueDir dir;
  dir.import(accented_albums(), "--keep-case");
  // No name or order number holds an 8, and no name ZQ-114.
  const bool by_tape = joined(found_by_find("8")) == "8";
  const bool by_order = joined(found_by_find("zq-114")) == "14";
  if (!by_tape && !by_order) {
    GTEST_SKIP() << "this kvtrack-util find lists albums by neither tape nor order number yet";
  }
  std::vector<std::string> searches;
  if (by_tape) {
    // A year is no tape number and is not searched: 1980 finds nothing.
    searches.insert(searches.end(), {"8", "14", "7", "1", "228", "32767", "0", "9", "19", "1980"});
  } else {
    std::printf("this kvtrack-util find does not list albums by tape number yet: not tried\n");
  }
  if (by_order) {
    searches.insert(searches.end(), {"zq-10", "ZQ-117", "zq", "q-1", "Zq-11"});
  } else {
    std::printf("this kvtrack-util find does not list albums by order number yet: not tried\n");
  }
  const testing::Page page = testing::write_page(dir);
  ASSERT_EQ(page.status, 0) << page.err;
  Browser b;
  if (!b.chromium) GTEST_SKIP() << b.why_not;
  Chromium& browser = *b.chromium;
  const std::string tab = browser.new_page();
  browser.load(tab, testing::page_url(dir));
  browser.evaluate(tab, kShownTapes);
  std::vector<std::string> fragments;
  for (const std::string& s : searches) fragments.push_back("q=" + encoded(s));
  const std::vector<std::string> shown = lines_of(rows_for_fragments(browser, tab, fragments));
  ASSERT_EQ(shown.size(), searches.size());
  for (size_t i = 0; i < searches.size(); ++i) {
    EXPECT_EQ(shown[i], joined(found_by_find(searches[i]))) << "search \"" << searches[i] << "\"";
  }
}

// Without scripts (a file app's quick preview) the page is the whole table in name order, every
// name as written; with them, at a phone's width nothing scrolls sideways, the text is of a
// readable size and the search box stays in view; printed, the controls are left out.
TEST(HtmlPage, WithoutScriptsAtAPhonesWidthAndPrinted) {
  CatalogueDir dir;
  dir.import(accented_albums(), "--keep-case");
  const testing::Page page = testing::write_page(dir);
  ASSERT_EQ(page.status, 0) << page.err;
  const auto albums = testing::exported_albums(dir);
  std::string cells = "[";
  for (const auto& album : albums) {
    std::string row = "[";
    for (const std::string& field : album) {
      if (row.size() > 1) row += ',';
      row += json_quote(field);
    }
    if (cells.size() > 1) cells += ',';
    cells += row + "]";
  }
  cells += "]";
  Browser b;
  if (!b.chromium) GTEST_SKIP() << b.why_not;
  Chromium& browser = *b.chromium;
  const std::string url = testing::page_url(dir);

  const std::string still = browser.new_page(false);
  browser.load(still, url + "#q=abba");  // the fragment means nothing to a page without scripts
  browser.evaluate(still, kShownTapes);
  EXPECT_EQ(browser.evaluate(still, "kvShownCells()"), cells);
  EXPECT_EQ(browser.evaluate(still, "kvShownTapes()"), joined(tapes_of(albums)));
  EXPECT_EQ(
      browser.evaluate(still, "getComputedStyle(document.getElementById('kv-search')).display"),
      "none");

  const std::string phone = browser.new_page();
  browser.call("Emulation.setDeviceMetricsOverride",
               "{\"width\":390,\"height\":844,\"deviceScaleFactor\":1,\"mobile\":true}", phone);
  browser.load(phone, url);
  browser.evaluate(phone, kShownTapes);
  EXPECT_EQ(browser.evaluate(phone, "kvShownCells()"), cells);  // the script changed no text
  // Within the width, text of at least 12 px, the search box shown; where it stands.
  const char* const kLayout = R"(new Promise((done) => requestAnimationFrame(() => {
      const form = document.getElementById("kv-search");
      const sizes = [...document.querySelectorAll("td, th, #kv-q, label, .kv-note")]
          .map((e) => parseFloat(getComputedStyle(e).fontSize));
      done([document.documentElement.scrollWidth <= innerWidth ? "fits" : "scrolls sideways",
            Math.min(...sizes) >= 12 ? "readable" : "text of " + Math.min(...sizes) + " px",
            getComputedStyle(form).display !== "none" ? "box shown" : "box hidden",
            form.getBoundingClientRect().top === 0 ? "box at the top" : "box below the heading"]
          .join(", "));
    })))";
  EXPECT_EQ(browser.evaluate(phone, kLayout), "fits, readable, box shown, box below the heading");
  // Scrolled down the table, the box stays at the top, with a search and without.
  const char* const kSearchAndScroll = R"((fragment) => new Promise((done) => {
      addEventListener("hashchange", () => {
        scrollTo(0, document.body.scrollHeight / 2);
        done(kvShownTapes());
      }, { once: true });
      location.hash = fragment;
    }))";
  EXPECT_EQ(browser.evaluate(phone, std::string("(") + kSearchAndScroll + ")('q=' + " +
                                        "encodeURIComponent('tom & jerry'))"),
            "12");
  EXPECT_EQ(browser.evaluate(phone, kLayout), "fits, readable, box shown, box below the heading");
  EXPECT_EQ(browser.evaluate(phone, std::string("(") + kSearchAndScroll + ")('')"),
            joined(tapes_of(albums)));
  EXPECT_EQ(browser.evaluate(phone, kLayout), "fits, readable, box shown, box at the top");

  // The view gets its first rows at once and the others as the table is scrolled towards its
  // end, or when the page is printed.
  const char* const kMade = R"((fragment) => new Promise((done) => {
      const made = () => [...document.getElementById("kv-albums").tBodies]
          .filter((body) => !body.hidden).map((body) => body.rows.length).join(" ");
      if (fragment === undefined) return done(made());
      addEventListener("hashchange", () => done(made()), { once: true });  // at once, as shown
      scrollTo(0, 0);
      location.hash = fragment;
    }))";
  const std::string everyRow = std::to_string(albums.size());
  auto made = [&](const std::string& fragment) {
    return browser.evaluate(phone, std::string("(") + kMade + ")(" + fragment + ")");
  };
  EXPECT_EQ(made("'sort=tape'"), "100");
  EXPECT_EQ(browser.evaluate(phone, R"(new Promise((done) => {
      const body = [...document.getElementById("kv-albums").tBodies].find((b) => !b.hidden);
      if (body.rows.length !== 100) return done("made before the end was near");
      new MutationObserver(() => done(String(body.rows.length))).observe(body, { childList: true });
      document.getElementById("kv-more").scrollIntoView();
    }))"),
            everyRow);
  EXPECT_EQ(made("''"), "100");
  EXPECT_EQ(browser.evaluate(phone, "dispatchEvent(new Event('beforeprint')); 'printing'"),
            "printing");
  EXPECT_EQ(made(""), everyRow);
  browser.call("Emulation.setEmulatedMedia", "{\"media\":\"print\"}", phone);
  EXPECT_EQ(browser.evaluate(phone,
                             "[getComputedStyle(document.getElementById('kv-search')).display, "
                             "getComputedStyle(document.querySelector('thead')).display, "
                             "kvShownTapes().split(' ').length].join(' ')"),
            "none table-header-group " + std::to_string(albums.size()));

  // The headings, for a screen reader: a header cell for each column, tape number first.
  EXPECT_EQ(browser.evaluate(phone,
                             "[...document.querySelectorAll('#kv-albums thead th')]"
                             ".map((th) => th.scope + ':' + (th.getAttribute('aria-label') || "
                             "th.textContent)).join('|')"),
            "col:TAPE #|col:GROUP NAME|col:ALBUM NAME|col:ORDER #|col:YEAR|col:REORDER");
  expect_no_request_outside(browser, url);
}

}  // namespace
}  // namespace kv
