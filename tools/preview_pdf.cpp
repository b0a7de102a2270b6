#include "tools/preview_pdf.h"

#if KV_HAVE_HPDF

#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace kv::tool::preview {
namespace {

constexpr float kPointsPerInch = 72.0f;
constexpr float kCarriageInches = 8.0f;  // 80 columns at 10 characters per inch
constexpr float kLinePoints = kPointsPerInch / kLinesPerInch;
constexpr float kGlyphPoints = 10.5f;

struct PaperSize {
  float width, height;  // points
};

PaperSize size_of(Paper paper) {
  return paper == Paper::kA4 ? PaperSize{595.276f, 841.89f} : PaperSize{612.0f, 792.0f};
}

// The first error libharu reports; it returns error codes as well, so nothing jumps.
struct HaruError {
  HPDF_STATUS code = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void note_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
  auto* error = static_cast<HaruError*>(user);
  if (error->code == HPDF_OK) *error = {code, detail};
}

using Document = std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)>;

// A run of cells that one text operator prints: same pitch and kind, each next to the last.
struct Run {
  int x;
  Pitch pitch;
  bool shown_control;
  std::string utf8;
};

std::vector<Run> runs_of(const PrintedLine& line) {
  std::vector<Run> runs;
  int next_x = -1;
  for (const PrintedCell& cell : line.cells) {
    bool joins = !runs.empty() && cell.x == next_x && cell.pitch == runs.back().pitch &&
                 cell.shown_control == runs.back().shown_control;
    if (!joins) runs.push_back({cell.x, cell.pitch, cell.shown_control, {}});
    cp437::append_utf8(runs.back().utf8, cell.glyph);
    next_x = cell.x + pitch_units(cell.pitch);
  }
  return runs;
}

class PageWriter {
 public:
  PageWriter(HPDF_Doc pdf, HPDF_Font font, Paper paper) : pdf_(pdf), font_(font) {
    PaperSize size = size_of(paper);
    width_ = size.width;
    height_ = size.height;
    left_ = (width_ - kCarriageInches * kPointsPerInch) / 2;
    top_ = (height_ - kLinesPerPage * kLinePoints) / 2;
    // Glyphs a little shorter than the 1/6 inch line, as a 9-pin head prints them, so that the
    // underline row stays clear of the line below; widened or narrowed to the pitch.
    font_size_ = kGlyphPoints;
    glyph_advance_ = kGlyphPoints * static_cast<float>(HPDF_Font_GetUnicodeWidth(font, 'M')) / 1000;
    ascent_ = font_size_ * static_cast<float>(HPDF_Font_GetAscent(font)) / 1000.0f;
  }

  void write(const PrintedPage& printed) {
    HPDF_Page page = HPDF_AddPage(pdf_);
    HPDF_Page_SetWidth(page, width_);
    HPDF_Page_SetHeight(page, height_);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font_, font_size_);
    for (size_t line = 0; line < printed.lines.size(); ++line) {
      float baseline = height_ - top_ - static_cast<float>(line) * kLinePoints - ascent_;
      for (const Run& run : runs_of(printed.lines[line])) write_run(page, run, baseline);
    }
    HPDF_Page_EndText(page);
  }

 private:
  void write_run(HPDF_Page page, const Run& run, float baseline) {
    // Condensed print keeps the height and narrows the characters.
    float advance = kPointsPerInch * static_cast<float>(pitch_units(run.pitch)) / kUnitsPerInch;
    float scaling = 100.0f * advance / glyph_advance_;
    HPDF_Page_SetHorizontalScalling(page, scaling);
    if (run.shown_control) {
      HPDF_Page_SetRGBFill(page, 0.8f, 0.0f, 0.0f);
    } else {
      HPDF_Page_SetRGBFill(page, 0.0f, 0.0f, 0.0f);
    }
    float x = left_ + kPointsPerInch * static_cast<float>(run.x) / kUnitsPerInch;
    HPDF_Page_TextOut(page, x, baseline, run.utf8.c_str());
  }

  HPDF_Doc pdf_;
  HPDF_Font font_;
  float width_, height_, left_, top_, font_size_, glyph_advance_, ascent_;
};

// libharu 2.3 gives a TrueType font with UTF-8 codes a ToUnicode stream that is no such map: the
// encoder's CID map (every code to CID 0, "begincidrange"), which poppler warns about on every
// page. The codes it writes are the characters' UCS-2 values, so the map the font needs is the
// identity over the Basic Multilingual Plane, the surrogates left out: a range for every first
// byte, at most 100 ranges to a block.
std::string identity_to_unicode_cmap() {
  std::vector<std::string> ranges;
  for (unsigned high = 0; high <= 0xFF; ++high) {
    if (high >= 0xD8 && high <= 0xDF) continue;
    char range[32];
    std::snprintf(range, sizeof range, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
    ranges.push_back(range);
  }
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  for (size_t first = 0; first < ranges.size(); first += 100) {
    size_t count = std::min<size_t>(100, ranges.size() - first);
    cmap += std::to_string(count) + " beginbfrange\n";
    for (size_t i = first; i < first + count; ++i) cmap += ranges[i];
    cmap += "endbfrange\n";
  }
  return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Puts the identity map in place of the font's ToUnicode stream (the old one stays in the file,
// referred to by nothing).
bool give_unicode_map(HPDF_Doc pdf, HPDF_Font font) {
  HPDF_Dict cmap = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
  if (!cmap) return false;
  cmap->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
  return HPDF_Stream_WriteStr(cmap->stream, identity_to_unicode_cmap().c_str()) == HPDF_OK &&
         HPDF_Dict_Add(font, "ToUnicode", cmap) == HPDF_OK;
}

std::string haru_failure(const HaruError& error, const std::string& what) {
  char code[32];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(error.code));
  return what + " (libharu error " + code + ")";
}

}  // namespace

bool pdf_available() {
  return true;
}

ParseResult<void> write_pdf(const PrintedStream& stream, Paper paper, const std::string& path) {
  if (!std::filesystem::exists(kFontFile)) {
    return ParseError{
        0, std::string("the font ") + kFontFile + " is missing (package fonts-dejavu-core)"};
  }
  HaruError haru;
  Document pdf(HPDF_New(note_error, &haru), HPDF_Free);
  if (!pdf) {
    return ParseError{0, "cannot start a PDF document"};
  }
  HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf.get(), HPDF_INFO_TITLE, "KIVOTRACK album listing");
  HPDF_SetInfoAttr(pdf.get(), HPDF_INFO_CREATOR, "kvtrack-util preview");
  HPDF_UseUTFEncodings(pdf.get());
  HPDF_SetCurrentEncoder(pdf.get(), "UTF-8");
  const char* font_name = HPDF_LoadTTFontFromFile(pdf.get(), kFontFile, HPDF_TRUE);
  HPDF_Font font = font_name ? HPDF_GetFont(pdf.get(), font_name, "UTF-8") : nullptr;
  if (!font || !give_unicode_map(pdf.get(), font)) {
    return ParseError{0, haru_failure(haru, std::string("cannot load the font ") + kFontFile)};
  }
  PageWriter writer(pdf.get(), font, paper);
  for (const PrintedPage& page : stream.pages) writer.write(page);
  if (haru.code != HPDF_OK) {
    return ParseError{0, haru_failure(haru, "cannot lay out the PDF pages")};
  }
  if (HPDF_SaveToFile(pdf.get(), path.c_str()) != HPDF_OK) {
    return ParseError{0, haru_failure(haru, "cannot write " + path)};
  }
  return {};
}

}  // namespace kv::tool::preview

#else  // built without libharu

namespace kv::tool::preview {

bool pdf_available() {
  return false;
}

ParseResult<void> write_pdf(const PrintedStream&, Paper, const std::string&) {
  return ParseError{
      0, "this kvtrack-util was built without PDF output (libhpdf was not found); use --text"};
}

}  // namespace kv::tool::preview

#endif
