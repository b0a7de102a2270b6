// kvtrack-util preview as the user runs it, on a listing that the real program printed from a
// catalogue made with kvtrack-util: the text, the PDF read back with poppler's tools, the page
// geometry of a dot-matrix printer, a page rendered to pixels, and the usage errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/preview/stream_text.h"
#include "tests/support/csv_rows.h"
#include "tests/support/workspace.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

const std::string kBin = KV_BINARY_DIR;
constexpr double kNormalPoints = 7.2;     // 10 characters per inch
constexpr double kCondensedPoints = 4.2;  // 17.1 characters per inch
constexpr double kLinePoints = 12.0;      // 6 lines per inch

using Result = kv::testing::ToolRun;

bool have_program(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A sheet: its size and where the printer's first line and first column stand, in points.
struct Sheet {
  const char* option;
  const char* size;  // as pdfinfo prints it
  double left, top;
};
const Sheet kLetter{"", "612 x 792 pts (letter)", 18.0, 24.0};
const Sheet kA4{"--paper a4", "595.276 x 841.89 pts (A4)", 9.638, 48.945};

struct WordBox {
  int page;
  double x, y;
  std::string word;
};

// The words of `pdftotext -bbox` output with their page (from 1) and top-left corner.
std::vector<WordBox> word_boxes(const std::string& xml) {
  std::vector<WordBox> boxes;
  int page = 0;
  for (size_t at = 0; (at = xml.find('<', at)) != std::string::npos; ++at) {
    if (xml.compare(at, 6, "<page ") == 0) ++page;
    if (xml.compare(at, 6, "<word ") != 0) continue;
    size_t x = xml.find("xMin=\"", at) + 6, y = xml.find("yMin=\"", at) + 6;
    size_t text = xml.find('>', at) + 1;
    boxes.push_back({page, std::stod(xml.substr(x)), std::stod(xml.substr(y)),
                     xml.substr(text, xml.find('<', text) - text)});
  }
  return boxes;
}

const WordBox* find_word(const std::vector<WordBox>& boxes, int page, const std::string& word) {
  for (const WordBox& box : boxes)
    if (box.page == page && box.word == word) return &box;
  return nullptr;
}

// Text without its layout: blanks collapsed, empty lines dropped, each form feed on a line.
std::vector<std::string> words_by_line(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    std::string collapsed;
    std::istringstream words(line);
    for (std::string w; words >> w;) collapsed += (collapsed.empty() ? "" : " ") + w;
    if (!collapsed.empty()) lines.push_back(collapsed);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\f') flush();
    if (c == '\f') lines.push_back("<page end>");
    if (c != '\n' && c != '\f') line += c;
  }
  flush();
  return lines;
}

std::string csv_of_albums(int count) {
  std::string csv = testing::csv_header();
  for (int i = 1; i <= count; ++i) {
    std::string group = i % 7 == 0 ? "CAFÉ ORCHESTRA" : "GROUP " + std::to_string(10 + i / 5);
    csv += testing::csv_row({{"TAPENUM", std::to_string(i)},
                             {"NAME", group},
                             {"ALBUM", "ALBUM " + std::to_string(100 + i)},
                             {"ORDERNUM", "LP-" + std::to_string(5000 + i)},
                             {"YEARREL", std::to_string(1960 + i % 30)},
                             {"REORDER", i % 4 == 0 ? "Y" : "N"}});
  }
  return csv;
}

class PreviewTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBin + "/kvtrack-util")) << "kvtrack-util is not built";
    write("albums.csv", csv_of_albums(60));
    write("keys.txt", "Home Down Enter\nEnd Enter\n");  // PRINT ENTIRE ALBUM LIST, EXIT TO DOS
    ASSERT_EQ(shell(kBin + "/kvtrack-util init && " + kBin + "/kvtrack-util import albums.csv"), 0);
    ASSERT_EQ(shell("KVTRACK_PRINTER=listing.prn " + kBin + "/kvtrack --script keys.txt"), 0);
    stream_ = read("listing.prn");
    ASSERT_NE(stream_.find("PAGE #  2"), std::string::npos) << "a two-page listing";
  }

  // A shell command in the workspace, its output dropped; its exit status.
  int shell(const std::string& command) { return w_.run("(" + command + ") >/dev/null 2>&1"); }
  Result util(const std::string& arguments) { return w_.tool(arguments); }
  // Output of a poppler tool run in the directory.
  std::string poppler(const std::string& command) {
    EXPECT_EQ(shell(command + " >tool.out"), 0) << command;
    return read("tool.out");
  }
  void write(const std::string& name, const std::string& bytes) { w_.write(name, bytes); }
  std::string read(const std::string& name) { return w_.read(name); }
  void need_pdf() {
#if !KV_HAVE_PDF
    GTEST_SKIP() << "kvtrack-util is built without cairo: no PDF preview to test";
#endif
    if (!have_program("pdftotext") || !have_program("pdftoppm") || !have_program("pdfinfo"))
      GTEST_SKIP() << "poppler-utils (pdftotext, pdftoppm, pdfinfo) not installed";
  }

  kv::testing::Workspace w_{"kvpreview"};
  const fs::path& dir_ = w_.dir();
  std::string stream_;
};

TEST_F(PreviewTool, TextIsTheListingsTextPageForPage) {
  Result r = util("preview listing.prn --text");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, plain_stream_text(stream_));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\f'), 2);
  EXPECT_NE(r.out.find("CAFÉ ORCHESTRA"), std::string::npos);
}

TEST_F(PreviewTool, ReadsKVTRACK_PRNOfTheCatalogueByDefault) {
  fs::copy_file(dir_ / "listing.prn", dir_ / "KVTRACK.PRN");
  Result here = util("preview --text");
  Result elsewhere = util("-C '" + dir_.string() + "' preview --text");
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(here.out, plain_stream_text(stream_));
  EXPECT_EQ(elsewhere.out, here.out);
}

TEST_F(PreviewTool, PdfReadsBackAsTheListingOnEachPaper) {
  need_pdf();
  if (IsSkipped()) return;
  for (const Sheet& sheet : {kLetter, kA4}) {
    SCOPED_TRACE(sheet.size);
    Result r = util(std::string("preview listing.prn --pdf out.pdf ") + sheet.option);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out.pdf: 2 pages\n");
    std::string info = poppler("pdfinfo out.pdf");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Page size:       ") + sheet.size), std::string::npos) << info;
    EXPECT_EQ(words_by_line(poppler("pdftotext -layout out.pdf - 2>/dev/null")),
              words_by_line(plain_stream_text(stream_)));
  }
}

// A validating reader must have nothing to say about the PDF: each of poppler's tools reads it
// with no line on standard error (a ToUnicode map that is a CID map draws "Syntax Warning:
// Invalid 'begincidrange' operator in ToUnicode CMap" on every page), and the font is embedded,
// a subset, with a Unicode map.
TEST_F(PreviewTool, PopplerReadsThePdfWithoutOneWarning) {
  need_pdf();
  if (IsSkipped()) return;
  if (!have_program("pdffonts")) GTEST_SKIP() << "pdffonts not installed (poppler-utils)";
  // The listing, and every glyph of code page 437 with the caret forms of the control bytes.
  std::string glyphs;
  for (int c = 0; c < 256; ++c) {
    if (c != '\n' && c != '\r' && c != 0x1B) glyphs += static_cast<char>(c);
    if (c % 64 == 63) glyphs += "\n\r";
  }
  write("glyphs.prn", glyphs);
  for (const char* listing : {"listing.prn", "glyphs.prn"}) {
    SCOPED_TRACE(listing);
    ASSERT_EQ(util(std::string("preview ") + listing + " --pdf out.pdf").status, 0);
    for (const char* tool : {"pdfinfo out.pdf", "pdffonts out.pdf", "pdftotext out.pdf -",
                             "pdftotext -layout out.pdf -", "pdftotext -bbox out.pdf -",
                             "pdftoppm -r 20 -png out.pdf page"}) {
      SCOPED_TRACE(tool);
      EXPECT_EQ(shell(std::string(tool) + " >tool.out 2>tool.err"), 0);
      EXPECT_EQ(read("tool.err"), "");
    }
    shell("pdffonts out.pdf >fonts.txt");
    EXPECT_NE(read("fonts.txt").find("CID TrueType      Identity-H       yes yes yes"),
              std::string::npos)
        << read("fonts.txt");
  }
}

TEST_F(PreviewTool, PdfPutsEveryCharacterWhereThePrinterWould) {
  need_pdf();
  if (IsSkipped()) return;
  // Page 1 line 2 "ALBUM LISTING" from column 35; page 2 line 61 "PAGE #" from column 38;
  // the normal-pitch line of a stream of our own: "NORMAL" from column 12; condensed, words
  // after a hundred glyphs and after a wide run of blanks.
  write("pitch.prn", std::string(61 * 62, '\n') +
                         "0123456789 NORMAL\n\r\x1B\x0F"
                         "0123456789 SMALL\n\r" +
                         std::string(100, 'X') + "  FAR\n\rNEAR" + std::string(60, ' ') + "WIDE" +
                         std::string(5, ' ') + "END");
  for (const Sheet& sheet : {kLetter, kA4}) {
    SCOPED_TRACE(sheet.size);
    struct Expected {
      const char* stream;
      int page;
      const char* word;
      double column_points;
      int column, line;
    };
    const Expected expected[] = {
        {"listing.prn", 1, "ALBUM", kCondensedPoints, 35, 2},
        {"listing.prn", 2, "PAGE", kCondensedPoints, 38, 61},
        {"listing.prn", 2, "TAPE", kCondensedPoints, 1, 5},
        {"pitch.prn", 62, "NORMAL", kNormalPoints, 12, 1},
        {"pitch.prn", 62, "SMALL", kCondensedPoints, 12, 2},
        {"pitch.prn", 62, "FAR", kCondensedPoints, 103, 3},
        {"pitch.prn", 62, "WIDE", kCondensedPoints, 65, 4},
        {"pitch.prn", 62, "END", kCondensedPoints, 74, 4},
    };
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.word);
      ASSERT_EQ(util(std::string("preview ") + e.stream + " --pdf out.pdf " + sheet.option).status,
                0);
      auto boxes = word_boxes(poppler("pdftotext -bbox out.pdf - 2>/dev/null"));
      const WordBox* box = find_word(boxes, e.page, e.word);
      ASSERT_NE(box, nullptr);
      EXPECT_NEAR(box->x, sheet.left + (e.column - 1) * e.column_points, 0.01);
      EXPECT_NEAR(box->y, sheet.top + (e.line - 1) * kLinePoints, 0.01);
    }
  }
}

// A page as pixels: the footer rule of box characters is one unbroken double line, and the empty
// body below the last album is white paper.
TEST_F(PreviewTool, RenderedPageShowsTheFooterRuleAndBlankPaper) {
  need_pdf();
  if (IsSkipped()) return;
  ASSERT_EQ(util("preview listing.prn --pdf out.pdf").status, 0);
  ASSERT_EQ(shell("pdftoppm -r 144 -gray -f 2 -l 2 out.pdf page"), 0);
  std::string pgm;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().extension() == ".pgm") pgm = read(entry.path().filename().string());
  std::istringstream header(pgm);
  std::string magic;
  int width = 0, height = 0, max = 0;
  header >> magic >> width >> height >> max;
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(width, 1224);  // 8.5 inches at 144 dots per inch
  ASSERT_EQ(height, 1584);
  const size_t pixels = pgm.size() - static_cast<size_t>(width) * height;
  auto dark_share = [&](int row, int from, int to) {
    int dark = 0;
    for (int x = from; x < to; ++x)
      dark += static_cast<unsigned char>(pgm[pixels + static_cast<size_t>(row) * width + x]) < 128;
    return double(dark) / (to - from);
  };
  // Column 1 to 34 of line 61 hold the rule: 18 to 160.8 points, 2 pixels a point.
  auto best_rule_row = 0.0;
  for (int row = (24 + 60 * 12) * 2; row < (24 + 61 * 12) * 2; ++row)
    best_rule_row = std::max(best_rule_row, dark_share(row, 18 * 2 + 2, 160 * 2));
  EXPECT_GT(best_rule_row, 0.98);
  for (int row = (24 + 20 * 12) * 2; row < (24 + 59 * 12) * 2; ++row)
    ASSERT_EQ(dark_share(row, 0, width), 0.0) << "row " << row;
}

TEST_F(PreviewTool, BytesTheListingNeverSendsAreShownNotDropped) {
  write("odd.prn",
        "A\x0C"
        "B\x1B@C\n\r");
  Result text = util("preview odd.prn --text");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, "A^LB^[@C" + std::string(62, '\n') + "\f");
  EXPECT_NE(text.err.find("2 control bytes that the listing never sends are shown"),
            std::string::npos)
      << text.err;
  need_pdf();
  if (IsSkipped()) return;
  ASSERT_EQ(util("preview odd.prn --pdf out.pdf").status, 0);
  EXPECT_NE(poppler("pdftotext -layout out.pdf - 2>/dev/null").find("A^LB^[@C"), std::string::npos);
}

// KVTRACK.PRN after two listings printed by the program (the entire list, then the albums marked
// for reorder): --last shows the second alone, as text and as PDF; the whole file shows both.
TEST_F(PreviewTool, LastShowsOnlyTheListingPrintedLast) {
  write("reorder.txt", "Home Down Down Down Enter\nEnd Enter\n");  // PRINT REORDER ALBUMS ONLY
  ASSERT_EQ(shell(kBin + "/kvtrack --script keys.txt"), 0);
  const size_t first = read("KVTRACK.PRN").size();
  ASSERT_EQ(shell(kBin + "/kvtrack --script reorder.txt"), 0);
  const std::string both = read("KVTRACK.PRN");
  const std::string second = both.substr(first);
  ASSERT_NE(second.find("PAGE #  1"), std::string::npos);
  ASSERT_EQ(std::count(second.begin(), second.end(), '\n'), 62) << "a listing of one page";
  Result last = util("preview --last --text");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out, plain_stream_text(second));
  EXPECT_EQ(util("preview --text").out, plain_stream_text(both));
  need_pdf();
  if (IsSkipped()) return;
  Result pdf = util("preview --last --pdf last.pdf");
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(pdf.out, "last.pdf: 1 page\n");
  EXPECT_EQ(words_by_line(poppler("pdftotext -layout last.pdf - 2>/dev/null")),
            words_by_line(plain_stream_text(second)));
}

TEST_F(PreviewTool, LastWithoutAListingsFirstPageIsTold) {
  write("odd.prn", std::string(62 * 3, '\n') + "no footer");
  Result r = util("preview odd.prn --last --text");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("odd.prn holds no listing's first page (no footer says PAGE # 1)"),
            std::string::npos)
      << r.err;
}

struct ErrorCase {
  const char* name;
  const char* arguments;
  int status;
  const char* message;
};

TEST_F(PreviewTool, UsageAndFileErrorsAreTold) {
  write("empty.prn", "");
  const ErrorCase cases[] = {
      {"missing file", "preview nothere.prn --text", 1, "cannot read nothere.prn"},
      {"empty stream", "preview empty.prn --text", 1, "empty.prn holds nothing to print"},
      {"no output chosen", "preview listing.prn", 2, "needs one of --pdf OUT.pdf and --text"},
      {"both outputs", "preview listing.prn --text --pdf x.pdf", 2, "needs one of"},
      {"unknown paper", "preview listing.prn --pdf x.pdf --paper b5", 2, "letter or a4"},
      {"two streams", "preview listing.prn other.prn --text", 2,
       "preview: unexpected argument other.prn"},
      {"unknown option", "preview --frob --text", 2, "preview: unknown option --frob"},
      {"--pdf without a name", "preview listing.prn --pdf", 2, "preview: --pdf needs a file name"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = util(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.pdf"));
}

#if KV_HAVE_PDF
TEST_F(PreviewTool, PdfThatCannotBeWrittenIsAFailure) {
  Result r = util("preview listing.prn --pdf /nonexistent-kv-dir/out.pdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write /nonexistent-kv-dir/out.pdf"), std::string::npos) << r.err;
  EXPECT_EQ(util("--help").out.find("without cairo"), std::string::npos);
}
#else
TEST_F(PreviewTool, BuildWithoutCairoSaysSo) {
  Result r = util("preview listing.prn --pdf out.pdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("built without PDF output"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
  EXPECT_NE(util("--help").out.find("preview --pdf is not available"), std::string::npos);
}
#endif

}  // namespace
}  // namespace kv::test
