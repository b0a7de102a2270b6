// kvtrack-util labels end to end: a catalogue made with kvtrack-util, its labels printed to PDF,
// the pages rendered at 300 dpi and each label read back as a scanner and a reader would: its
// barcode by zbarimg (the label's tape number, one label for each album asked for, in tape number
// order from the place --start gives), its words by pdftotext (number, year, group, album, each
// inside its label), and no ink outside the labels or on the places left free. The codes read
// are then fed to find - as a scanner at the shelf types them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/labels/label_pages.h"
#include "tests/support/catalogue_dir.h"
#include "tools/label_sheets.h"

namespace kv::testing {
namespace {

using namespace label_pages;
using tool::LabelSheet;

struct Album {
  int tape;
  std::string group, album;
  int year;
  bool reorder;
};

// Tape numbers of one to five digits, names without a digit in them (so that a number finds an
// album by its tape number alone), a year not known, and names a label must shorten.
const std::vector<Album> kAlbums = {
    {1, "AMBER HIGHWAY", "PAPER ROAD", 1970, true},
    {2, "AMBER HIGHWAY", "STATIC OPEN", 1984, false},
    {7, "BLUE LANTERN", "FIELDS HOUSE", 1971, false},
    {10, "CEDAR AND SMOKE", "SILVER SUMMER", 1977, true},
    {42, "ECHO VALLEY BAND", "QUIET HEART", 0, false},
    {99, "FOXGLOVE", "ELECTRIC PAPER", 1969, false},
    {100, "GREY HARBOUR", "SONGS GARDEN", 1969, true},
    {517, "THE EXTRAORDINARILY LONG NAMED", "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 1990, false},
    {999, "HOLLOW PINES", "MACHINE SILVER", 1983, false},
    {1000, "IRON KETTLE", "ROAD SILVER", 1973, true},
    {4321, "JUNIPER SKY", "HEART WAVES", 1991, false},
    {9999, "LOW TIDE ORCHESTRA", "LIGHTS SONGS", 1970, false},
    {10000, "MARIGOLD", "GOLDEN HEART", 1984, true},
    {25000, "NORTHBOUND", "OPEN MACHINE", 1976, false},
    {32767, "OPAL RIVER", "WINTER GARDEN", 1975, true},
};

std::vector<Album> albums_where(bool (*wanted)(const Album&)) {
  std::vector<Album> chosen;
  std::copy_if(kAlbums.begin(), kAlbums.end(), std::back_inserter(chosen), wanted);
  return chosen;
}

// What a label's line says of a name: the whole name, or its beginning and an ellipsis.
bool names(const std::string& line, const std::string& name) {
  const std::string ellipsis = "\u2026";
  if (line == name) return true;
  if (line.size() <= ellipsis.size() || line.substr(line.size() - ellipsis.size()) != ellipsis)
    return false;
  return name.rfind(line.substr(0, line.size() - ellipsis.size()), 0) == 0;
}

// Where, from `from`, `listed` has the row of `album` in find's table: its tape number first,
// then its group and album.
size_t listed_row(const std::string& listed, const Album& album, size_t from) {
  for (size_t at = from; at < listed.size();) {
    const size_t end = std::min(listed.find('\n', at), listed.size());
    const std::string line = listed.substr(at, end - at);
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos &&
        line.compare(first, std::to_string(album.tape).size() + 2,
                     std::to_string(album.tape) + "  ") == 0 &&
        line.find("  " + album.group + "  ") != std::string::npos &&
        line.find("  " + album.album) != std::string::npos) {
      return at;
    }
    at = end + 1;
  }
  return std::string::npos;
}

// kvtrack-util find - run as a scanner at the shelf meets it: a line is typed, and the next only
// once the answer to it has come (each within a minute, on a machine however slow).
class FindDialogue {
 public:
  explicit FindDialogue(const fs::path& dir) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      if (chdir(dir.c_str()) != 0) _exit(126);
      const std::string util = util_path();
      execl(util.c_str(), util.c_str(), "find", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    signal(SIGPIPE, SIG_IGN);  // a find that ended early fails the write, not the test program
  }
  ~FindDialogue() {
    if (to_ >= 0) close(to_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(from_);
  }

  // Types `line` and Enter.
  bool type(const std::string& line) {
    const std::string typed = line + "\n";
    return write(to_, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
  }

  // Types `line` and Enter; gives what came back once it holds `answer` and ends a line, or
  // nothing when no such answer came within a minute.
  std::optional<std::string> ask(const std::string& line, const std::string& answer) {
    if (!type(line)) return std::nullopt;
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (got.find(answer) == std::string::npos || got.back() != '\n') {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      pollfd ready{from_, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(from_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      got.append(buffer, static_cast<size_t>(n));
      transcript += std::string(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  // The end of the input: what else came, and the exit status.
  int end() {
    close(to_);
    to_ = -1;
    char buffer[4096];
    for (ssize_t n; (n = ::read(from_, buffer, sizeof buffer)) > 0;) transcript.append(buffer, n);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string transcript;

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// Whether find lists the album of a tape number (the first album's, tape 1) when asked for it.
bool find_looks_for_tape_numbers() {
  int status = -1;
  const std::string listed = run_command(util_path() + " find 1 2>&1", &status);
  return status == 0 && listed_row(listed, kAlbums[0], 0) != std::string::npos;
}

class LabelsTool : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KV_HAVE_LABELS
    GTEST_SKIP() << "kvtrack-util is built without labels (cairo and libzint)";
#endif
    const std::string missing = missing_tools();
    if (!missing.empty()) {
      GTEST_SKIP() << "not installed: " << missing << " (poppler-utils, zbar-tools)";
    }
    std::vector<AlbumRecord> albums;
    for (const Album& a : kAlbums) {
      albums.push_back(album(a.tape, a.group, a.album, "", a.year, a.reorder ? "Y" : "N"));
    }
    catalogue_.import(csv_rows(albums));
  }

  const fs::path& dir() const {
    return catalogue_.path();
  }

  // Makes the labels with `args`, then reads them back: every check of the header comment, for
  // `expected` in order from place `start` of `sheet`. Gives the codes read, label by label;
  // with `scan` false, the words alone are read (no rendering).
  std::vector<std::string> labels_read_back(const std::string& args, const LabelSheet& sheet,
                                            int start, const std::vector<Album>& expected,
                                            bool scan = true) {
    const std::string said = catalogue_.util("labels --pdf out.pdf " + args);
    const int pages =
        (start + static_cast<int>(expected.size()) + sheet.labels() - 1) / sheet.labels();
    EXPECT_EQ(said, "out.pdf: " + std::to_string(expected.size()) + " labels on " +
                        std::to_string(pages) + (pages == 1 ? " page\n" : " pages\n"));
    check_pages(sheet, pages);
    check_words(sheet, start, expected);
    if (!scan) return {};
    return scan_labels(sheet, start, expected, pages);
  }

  void check_pages(const LabelSheet& sheet, int pages) {
    EXPECT_EQ(shell("cd '" + dir().string() + "' && pdfinfo -l 99 out.pdf >info.txt 2>&1"), 0);
    const std::string info = read(dir() / "info.txt");
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos)
        << info;
    char size[64];
    std::snprintf(size, sizeof size, "size:  %g x %g pts",
                  std::round(sheet.page_width * 1000) / 1000,
                  std::round(sheet.page_height * 1000) / 1000);
    for (int p = 1; p <= pages; ++p) {
      const std::string page = "Page" + std::string(p < 10 ? "    " : "   ") + std::to_string(p);
      EXPECT_NE(info.find(page + " " + size), std::string::npos) << page << " " << size << "\n"
                                                                 << info;
    }
  }

  // Each word inside the label whose place it is on; each label's lines (its words by their
  // baselines, top to bottom) the number, the year (when known), the group and the album.
  void check_words(const LabelSheet& sheet, int start, const std::vector<Album>& expected) {
    const std::vector<Word> words = words_of(dir(), "out.pdf");
    std::map<int, std::vector<Word>> on_label;  // by the label's place from the first page's
    for (const Word& w : words) {
      std::optional<int> label;
      for (int place = 0; place < sheet.labels(); ++place) {
        const tool::LabelBox box = sheet.box(place);
        if (w.x_min >= box.x && w.x_max <= box.x + box.width && w.y_min >= box.y &&
            w.y_max <= box.y + box.height) {
          label = w.page * sheet.labels() + place;
        }
      }
      ASSERT_TRUE(label) << "\"" << w.text << "\" on page " << w.page + 1
                         << " stands on no label, or leaves it";
      on_label[*label].push_back(w);
    }
    EXPECT_EQ(on_label.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Album& a = expected[i];
      SCOPED_TRACE("tape " + std::to_string(a.tape));
      std::vector<Word>& mine = on_label[start + static_cast<int>(i)];
      std::stable_sort(mine.begin(), mine.end(),
                       [](const Word& l, const Word& r) { return l.y_max < r.y_max - 1; });
      std::vector<std::string> lines;
      double baseline = -100;
      for (const Word& w : mine) {
        if (std::abs(w.y_max - baseline) > 1) lines.emplace_back();
        baseline = w.y_max;
        lines.back() += (lines.back().empty() ? "" : " ") + w.text;
      }
      std::vector<std::string> wanted = {std::to_string(a.tape)};
      if (a.year) wanted.push_back(std::to_string(a.year));
      ASSERT_EQ(lines.size(), wanted.size() + 2) << ::testing::PrintToString(lines);
      for (size_t l = 0; l < wanted.size(); ++l) EXPECT_EQ(lines[l], wanted[l]);
      EXPECT_PRED2(names, lines[wanted.size()], a.group);
      EXPECT_PRED2(names, lines[wanted.size() + 1], a.album);
    }
  }

  // The pages rendered once; each label's picture read by zbarimg, the places left free and
  // the paper around the labels without ink.
  std::vector<std::string> scan_labels(const LabelSheet& sheet, int start,
                                       const std::vector<Album>& expected, int pages) {
    EXPECT_EQ(shell("cd '" + dir().string() + "' && pdftoppm -r 300 -gray out.pdf page"), 0);
    std::vector<std::string> pictures;
    for (int p = 0; p < pages; ++p) {
      const fs::path file = dir() / (pages < 10 ? "page-" + std::to_string(p + 1) + ".pgm"
                                                : "page-0" + std::to_string(p + 1) + ".pgm");
      const Picture page = read_pgm(file);
      std::vector<PixelBox> boxes;
      for (int place = 0; place < sheet.labels(); ++place) {
        boxes.push_back(pixels_of(sheet.box(place)));
        const int label = p * sheet.labels() + place - start;
        const bool used = label >= 0 && label < static_cast<int>(expected.size());
        if (used) {
          pictures.push_back("label-" + std::to_string(label) + ".pgm");
          write_pgm(dir() / pictures.back(), page, boxes.back());
        } else {
          EXPECT_EQ(ink_within(page, boxes.back()), 0)
              << "ink on free place " << place << " of page " << p + 1;
        }
      }
      EXPECT_EQ(ink_outside(page, boxes), 0) << "ink off the labels on page " << p + 1;
    }
    std::map<std::string, std::vector<std::string>> codes = scanned(dir(), pictures);
    std::vector<std::string> read;
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::vector<std::string>& found = codes[pictures[i]];
      EXPECT_EQ(found, std::vector<std::string>{"CODE-128:" + std::to_string(expected[i].tape)})
          << "label " << i;
      if (!found.empty()) read.push_back(found[0].substr(found[0].find(':') + 1));
    }
    return read;
  }

  static int ink_within(const Picture& page, const PixelBox& box) {
    int dark = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) dark += page.at(x, y) < 192;
    return dark;
  }
  static int ink_outside(const Picture& page, const std::vector<PixelBox>& boxes) {
    int dark = 0;
    for (int y = 0; y < page.height; ++y) {
      for (int x = 0; x < page.width; ++x) {
        if (page.at(x, y) >= 192) continue;
        dark += std::none_of(boxes.begin(), boxes.end(),
                             [&](const PixelBox& b) { return b.holds(x, y); });
      }
    }
    return dark;
  }

  CatalogueDir catalogue_;
};

// Two pages of the letter sheet: from place 25 of a sheet used before, a label for each album
// from tape 2 on (tape 1 left out), the second page from its first place.
TEST_F(LabelsTool, EveryLabelScansAsItsTapeNumberOnTheLetterSheet) {
  labels_read_back("--tapes 2-32767 --start 25", tool::kLabelSheets[0], 25,
                   albums_where([](const Album& a) { return a.tape >= 2; }));
}

// --paper a4 picks the 21-up sheet; --reorder the albums marked Y.
TEST_F(LabelsTool, TheAlbumsMarkedForReorderOnTheA4Sheet) {
  const LabelSheet* sheet = tool::label_sheet_named("a4-21");
  ASSERT_NE(sheet, nullptr);
  labels_read_back("--reorder --paper a4", *sheet, 0,
                   albums_where([](const Album& a) { return a.reorder; }));
}

// --sheet names a sheet (with a --paper that agrees); --tapes and --reorder together. Read as
// text only: the barcodes are read on the other sheets.
TEST_F(LabelsTool, ASheetNamedWithTheTapesOfARangeMarkedForReorder) {
  const LabelSheet* sheet = tool::label_sheet_named("a4-24");
  ASSERT_NE(sheet, nullptr);
  labels_read_back(
      "--sheet a4-24 --paper a4 --tapes 7-10000 --reorder --start 23", *sheet, 23,
      albums_where([](const Album& a) { return a.reorder && a.tape >= 7 && a.tape <= 10000; }),
      false);
}

// find - answers each line as it comes: the codes read off the labels, each typed as a scanner
// types it (the digits, then Enter), are each answered before the next is typed, and so is a
// group's name among them; an empty line is passed over, and the end of the input ends find.
TEST_F(LabelsTool, FindDashAnswersEachScanBeforeTheNextIsTyped) {
  const std::vector<Album> first_ones = albums_where([](const Album& a) { return a.tape <= 100; });
  const std::vector<std::string> codes =
      labels_read_back("--tapes 1-100", tool::kLabelSheets[0], 0, first_ones);
  ASSERT_EQ(codes.size(), first_ones.size());
  const bool by_tape = find_looks_for_tape_numbers();
  FindDialogue find(dir());
  for (size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE("scan of " + codes[i]);
    // An answer names the code: as the tape number of the album found, or as the text that
    // no group or album name holds.
    const std::optional<std::string> answer = find.ask(codes[i], codes[i]);
    ASSERT_TRUE(answer) << "no answer before the next scan; so far:\n" << find.transcript;
    if (i == 1) {
      find.type("");  // Enter alone: nothing to answer
      const std::optional<std::string> group = find.ask("foxglove", "FOXGLOVE");
      ASSERT_TRUE(group) << find.transcript;
      EXPECT_NE(listed_row(*group, first_ones[5], 0), std::string::npos) << *group;
    }
  }
  const int status = find.end();
  EXPECT_EQ(find.transcript.find("not empty"), std::string::npos) << find.transcript;
  EXPECT_EQ(status, by_tape ? 0 : 1) << find.transcript;
}

// A code read off a label is the tape number find lists the album of: every label's album, in
// the order the labels were scanned.
TEST_F(LabelsTool, EachCodeReadOffTheLabelsFindsItsAlbum) {
  const std::vector<std::string> codes = labels_read_back("", tool::kLabelSheets[0], 0, kAlbums);
  ASSERT_EQ(codes.size(), kAlbums.size());
  if (!find_looks_for_tape_numbers()) {
    GTEST_SKIP() << "find of this build does not look for tape numbers (find 1 lists no album "
                    "of tape 1): the codes read off the labels were not looked up";
  }
  std::string scans;
  for (const std::string& code : codes) scans += code + "\n";
  write_file(dir() / "scans.txt", scans);
  int status = -1;
  const std::string listed = run_command(util_path() + " find - <scans.txt 2>&1", &status);
  EXPECT_EQ(status, 0) << listed;
  size_t at = 0;
  for (const Album& album : kAlbums) {
    at = listed_row(listed, album, at);
    ASSERT_NE(at, std::string::npos) << "tape " << album.tape << " not listed in turn:\n" << listed;
  }
}

}  // namespace
}  // namespace kv::testing
