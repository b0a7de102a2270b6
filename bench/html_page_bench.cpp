// The page of kvtrack-util export --html at a full catalogue, in headless Chromium: its size, the
// export's time, the time to load it with scripts and without (the whole table laid out), a
// search a keystroke at a time (from the key's event to the next frame, layout and paint
// included, as the user sees it), every row of a search of some hundred albums laid out at once,
// the whole catalogue shown again when the box is emptied, and the order by tape number.
//
//   html_page_bench KVTRACK-UTIL DIRECTORY [RUNS]    a table of figures on standard output
//   html_page_bench --screenshot PAGE.html FRAGMENT OUT.png
//                                                    the page at 390 x 844 CSS pixels, as a phone
//
// DIRECTORY is made anew (a catalogue of 32,767 albums, the page, the browser's profile) and
// removed at the end. The browser is the tests' (tests/support/chromium.h): chromium on PATH, or
// KV_CHROMIUM.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/chromium.h"

namespace {

namespace fs = std::filesystem;
using kv::testing::Chromium;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double largest(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 32,767 albums of group and album names of 10 to 15 letters made of syllables, so that a word
// typed a letter at a time narrows from most of the catalogue to one album.
const char* const kSyllables[] = {"KA",  "LO",  "MI",  "RE",  "TU",  "SAN", "DOR", "VEL",
                                  "BRI", "NOX", "PA",  "QUI", "ZE",  "HOL", "MAR", "TIN",
                                  "GRA", "FO",  "WEN", "JU",  "LYS", "CRO", "BE",  "ST"};

std::string catalogue_csv() {
  unsigned seed = 20261221;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  auto name = [&] {
    std::string word;
    const size_t length = 10 + next(6);
    while (word.size() < length) {
      if (!word.empty() && word.size() < length - 2 && next(4) == 0) word += ' ';
      word += kSyllables[next(std::size(kSyllables))];
    }
    return word.substr(0, length);
  };
  std::string csv = "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\n";
  for (int tape = 1; tape <= 32767; ++tape) {
    csv += std::to_string(tape) + "," + name() + "," + name() + ",LP-" +
           std::to_string(10000 + next(90000)) + "," + std::to_string(1950 + next(75)) + "," +
           (next(12) == 0 ? "Y" : "N") + "\n";
  }
  return csv;
}

// In the page: a promise of the next keystroke's time, from its input event to the frame after
// it (the rows laid out and painted), and the number of albums it found.
constexpr const char* kArmKeystroke = R"((() => {
  const box = document.getElementById("kv-q");
  window.kvKeystroke = new Promise((resolve) => {
    box.addEventListener("input", (event) => {
      const typed = event.timeStamp;
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve((performance.now() - typed).toFixed(2) + " " +
            document.getElementById("kv-count").textContent.split(" ")[0].replace(/,/g, ""));
        channel.port2.postMessage(0);
      });
    }, { once: true });
  });
  return "armed";
})())";

// Before the page's own script: the time from the start of the load to the first frame after
// its load event, when the whole table has been laid out and painted.
constexpr const char* kWatchLoad = R"(
  window.kvShown = new Promise((resolve) => addEventListener("load", () =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now().toFixed(1));
      channel.port2.postMessage(0);
    })));
)";

struct Keystroke {
  double ms;
  long rows;
};

Keystroke keystroke(Chromium& browser, const std::string& tab, const std::string& method,
                    const std::string& params) {
  browser.evaluate(tab, kArmKeystroke);
  browser.call(method, params, tab);
  const std::string answer = browser.evaluate(tab, "window.kvKeystroke");
  return {std::stod(answer), std::stol(answer.substr(answer.find(' ') + 1))};
}

Keystroke type(Chromium& browser, const std::string& tab, char c) {
  return keystroke(browser, tab, "Input.insertText",
                   "{\"text\":" + kv::testing::json_quote(std::string(1, c)) + "}");
}

Keystroke backspace(Chromium& browser, const std::string& tab) {
  browser.evaluate(tab, "document.getElementById('kv-q').select(); 'selected'");
  const std::string key =
      "\"key\":\"Backspace\",\"code\":\"Backspace\",\"windowsVirtualKeyCode\":8,"
      "\"nativeVirtualKeyCode\":8}";
  browser.evaluate(tab, kArmKeystroke);
  browser.call("Input.dispatchKeyEvent", "{\"type\":\"rawKeyDown\"," + key, tab);
  browser.call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"," + key, tab);
  const std::string answer = browser.evaluate(tab, "window.kvKeystroke");
  return {std::stod(answer), std::stol(answer.substr(answer.find(' ') + 1))};
}

// The time from pressing "Show more" until the view holds every album found to the frame after.
constexpr const char* kEveryRow = R"(new Promise((resolve) => {
  const more = document.getElementById("kv-more");
  const start = performance.now();
  while (!more.hidden) more.querySelector("button").click();
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve((performance.now() - start).toFixed(2));
    channel.port2.postMessage(0);
  });
}))";

// The time from a change of the order (the select's change event) to the next frame.
double order_by(Chromium& browser, const std::string& tab, const std::string& sort) {
  return std::stod(browser.evaluate(tab, R"((() => new Promise((resolve) => {
      const sort = document.getElementById("kv-sort");
      sort.addEventListener("change", (event) => {
        const changed = event.timeStamp;
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve((performance.now() - changed).toFixed(2));
          channel.port2.postMessage(0);
        });
      }, { once: true });
      sort.value = ")" + sort + R"(";
      sort.dispatchEvent(new Event("change", { bubbles: true }));
    }))())"));
}

int screenshot(const std::string& page, const std::string& fragment, const std::string& out) {
  const fs::path profile = fs::temp_directory_path() / ("kvshot." + std::to_string(getpid()));
  fs::create_directories(profile);
  int status = 0;
  try {
    Chromium browser(kv::testing::find_chromium(), profile, false);
    const std::string tab = browser.new_page();
    browser.call("Emulation.setDeviceMetricsOverride",
                 "{\"width\":390,\"height\":844,\"deviceScaleFactor\":1,\"mobile\":true}", tab);
    browser.load(tab, "file://" + fs::absolute(page).string() + fragment);
    browser.evaluate(tab, "new Promise((done) => requestAnimationFrame(() => done('drawn')))");
    std::ofstream(out, std::ios::binary) << browser.screenshot(tab);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "html_page_bench: %s\n", e.what());
    status = 1;
  }
  fs::remove_all(profile);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--screenshot") {
    return screenshot(argv[2], argv[3], argv[4]);
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "usage: html_page_bench KVTRACK-UTIL DIRECTORY [RUNS]\n"
                 "       html_page_bench --screenshot PAGE.html FRAGMENT OUT.png\n");
    return 2;
  }
  const std::string util = fs::absolute(argv[1]).string();
  const fs::path dir = fs::absolute(argv[2]);
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 5;
  fs::remove_all(dir);
  fs::create_directories(dir / "profile");
  std::ofstream(dir / "albums.csv") << catalogue_csv();
  const std::string in_dir = "cd '" + dir.string() + "' && '" + util + "' ";
  if (run(in_dir + "init >/dev/null") != 0 || run(in_dir + "import albums.csv >/dev/null") != 0) {
    std::fprintf(stderr, "html_page_bench: the catalogue could not be made\n");
    return 1;
  }
  std::vector<double> export_ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (run(in_dir + "export --html >page.html") != 0) return 1;
    export_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  const auto page_bytes = fs::file_size(dir / "page.html");
  const std::string url = "file://" + (dir / "page.html").string();

  // The words typed: group names of albums spread over the catalogue, a letter at a time.
  std::vector<std::string> words;
  {
    std::ifstream csv(dir / "albums.csv");
    std::string line;
    for (int row = 0; std::getline(csv, line); ++row) {
      if (row > 0 && row % 6000 == 0) {
        const std::string name = line.substr(line.find(',') + 1);
        words.push_back(name.substr(0, std::min<size_t>(name.find(','), 8)));
      }
    }
  }

  // The text that the most albums up to 1,000 hold, pasted into the empty box at once: its
  // keystroke, and every row of it laid out.
  std::string thousand;
  {
    std::vector<std::string> names;
    std::ifstream csv(dir / "albums.csv");
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line)) {
      const size_t a = line.find(',') + 1, b = line.find(',', a), c = line.find(',', b + 1);
      names.push_back(line.substr(a, c - a));
    }
    // Every three- and four-letter piece of the names, counted once an album.
    std::map<std::string, size_t> albums_holding;
    for (const std::string& name : names) {
      std::set<std::string> pieces;
      for (size_t length : {3, 4}) {
        for (size_t at = 0; at + length <= name.size(); ++at) {
          const std::string piece = name.substr(at, length);
          if (piece.find_first_of(" ,") == std::string::npos) pieces.insert(piece);
        }
      }
      for (const std::string& piece : pieces) ++albums_holding[piece];
    }
    size_t best = 0;
    for (const auto& [piece, n] : albums_holding) {
      if (n <= 1000 && n > best) {
        thousand = piece;
        best = n;
      }
    }
  }
  std::vector<double> pasted_ms, pasted_every_row_ms;
  long pasted_found = 0;

  std::vector<double> load_event_ms, shown_ms, still_ms, first_search_ms, again_ms, tape_first_ms,
      tape_again_ms;
  std::map<long, std::vector<double>> every_row_ms;  // by the albums found
  std::map<int, std::vector<double>> by_matches;     // by the power of ten of the rows shown
  int status = 0;
  try {
    Chromium browser(kv::testing::find_chromium(), dir / "profile", false);
    for (int i = 0; i < runs; ++i) {
      // Without scripts: the whole table laid out at once.
      // (Neither the page's scripts run there nor one added to it, nor a frame's callback: the
      // time once the load event has come and the table is laid out.)
      const std::string still = browser.new_page(false);
      browser.load(still, url);
      still_ms.push_back(std::stod(browser.evaluate(
          still, "void document.body.offsetHeight; performance.now().toFixed(1)")));
      browser.close_page(still);

      const std::string tab = browser.new_page();
      browser.call("Page.addScriptToEvaluateOnNewDocument",
                   "{\"source\":" + kv::testing::json_quote(kWatchLoad) + "}", tab);
      browser.load(tab, url);
      shown_ms.push_back(std::stod(browser.evaluate(tab, "window.kvShown")));
      load_event_ms.push_back(std::stod(browser.evaluate(
          tab, "performance.getEntriesByType('navigation')[0].loadEventEnd.toFixed(1)")));
      browser.evaluate(tab, "document.getElementById('kv-q').focus(); 'focused'");
      bool first = true;
      for (const std::string& word : words) {
        bool measured_every_row = false;
        for (char c : word) {
          const Keystroke k = type(browser, tab, c);
          if (!measured_every_row && k.rows >= 250 && k.rows <= 1000) {
            const double ms = std::stod(browser.evaluate(tab, kEveryRow));
            every_row_ms[k.rows].push_back(ms);
            measured_every_row = true;
          }
          if (first) {
            first_search_ms.push_back(k.ms);  // the first also reads the table's texts
            first = false;
            continue;
          }
          const int decade = k.rows <= 10      ? 1
                             : k.rows <= 100   ? 2
                             : k.rows <= 1000  ? 3
                             : k.rows <= 10000 ? 4
                                               : 5;
          by_matches[decade].push_back(k.ms);
        }
        again_ms.push_back(backspace(browser, tab).ms);
      }
      const Keystroke pasted = keystroke(browser, tab, "Input.insertText",
                                         "{\"text\":" + kv::testing::json_quote(thousand) + "}");
      pasted_ms.push_back(pasted.ms);
      pasted_found = pasted.rows;
      pasted_every_row_ms.push_back(std::stod(browser.evaluate(tab, kEveryRow)));
      backspace(browser, tab);
      tape_first_ms.push_back(order_by(browser, tab, "tape"));
      order_by(browser, tab, "name");
      tape_again_ms.push_back(order_by(browser, tab, "tape"));
      browser.close_page(tab);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "html_page_bench: %s\n", e.what());
    status = 1;
  }
  std::printf("the page of 32,767 albums\t%.2f MB (%llu bytes)\n", page_bytes / 1e6,
              static_cast<unsigned long long>(page_bytes));
  std::printf("export --html\t%.1f ms\n", median(export_ms));
  std::printf("load, to its load event\t%.0f ms (largest %.0f)\n", median(load_event_ms),
              largest(load_event_ms));
  std::printf("load, to the first frame of the table\t%.0f ms (largest %.0f)\n", median(shown_ms),
              largest(shown_ms));
  std::printf("without scripts: load, to the whole table laid out\t%.0f ms (largest %.0f)\n",
              median(still_ms), largest(still_ms));
  std::printf("first keystroke\t%.1f ms (largest %.1f)\n", median(first_search_ms),
              largest(first_search_ms));
  static const char* const kDecades[] = {"",          "1-10",         "11-100",
                                         "101-1,000", "1,001-10,000", "10,001-32,767"};
  for (const auto& [decade, ms] : by_matches) {
    std::printf("keystroke to the next frame, %s albums found\t%.1f ms (largest %.1f, %zu keys)\n",
                kDecades[decade], median(ms), largest(ms), ms.size());
  }
  for (const auto& [found, ms] : every_row_ms) {
    std::printf("every row of a search of %ld albums laid out at once\t%.1f ms\n", found,
                median(ms));
  }
  std::printf("\"%s\" pasted into the empty box, %ld albums found\t%.1f ms (largest %.1f)\n",
              thousand.c_str(), pasted_found, median(pasted_ms), largest(pasted_ms));
  std::printf(
      "the same, every row laid out at once (\"Show more\" to the end)\t%.1f ms "
      "(largest %.1f)\n",
      median(pasted_every_row_ms), largest(pasted_every_row_ms));
  std::printf("box emptied: the whole table shown again\t%.1f ms (largest %.1f)\n",
              median(again_ms), largest(again_ms));
  std::printf("order by tape number, whole table: first time\t%.1f ms (largest %.1f)\n",
              median(tape_first_ms), largest(tape_first_ms));
  std::printf("order by tape number, whole table: again\t%.1f ms (largest %.1f)\n",
              median(tape_again_ms), largest(tape_again_ms));
  fs::remove_all(dir);
  return status;
}
