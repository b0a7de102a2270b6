#include "tools/preview_pdf.h"

#include <string>

#include "platform/cp437.h"

namespace kv::tool::preview {
namespace {

using pdf::kPointsPerInch;
constexpr double kCarriageInches = 8.0;  // 80 columns at 10 characters per inch
constexpr double kLinePoints = kPointsPerInch / kLinesPerInch;
// Glyphs a little shorter than the 1/6 inch line, as a 9-pin head prints them, so that the
// underline row stays clear of the line below; widened or narrowed to the pitch.
constexpr double kGlyphPoints = 10.5;
constexpr pdf::Colour kInk{0, 0, 0};
constexpr pdf::Colour kShownControl{0.8, 0, 0};

struct PaperSize {
  double width, height;  // points
};

PaperSize size_of(Paper paper) {
  return paper == Paper::kA4 ? PaperSize{595.276, 841.89} : PaperSize{612.0, 792.0};
}

double points(int units) {
  return kPointsPerInch * units / kUnitsPerInch;
}

}  // namespace

bool pdf_available() {
  return KV_HAVE_PDF;
}

PdfPages::PdfPages(pdf::Document& document, Paper paper) : document_(document) {
  const PaperSize size = size_of(paper);
  width_ = size.width;
  height_ = size.height;
  left_ = (width_ - kCarriageInches * kPointsPerInch) / 2;
  top_ = (height_ - kLinesPerPage * kLinePoints) / 2;
  baseline_ = kGlyphPoints * document.font().ascent;
}

PaperOut PdfPages::paper_out() {
  return {[this](int line, const PrintedLine& printed) { draw(line, printed); },
          [this] { end_page(); }};
}

// Each run of cells that stand one after the other at one pitch, of one kind, is one text.
void PdfPages::draw(int line, const PrintedLine& printed) {
  if (!status_.ok()) return;
  if (line == 0) document_.begin_page(width_, height_);
  const double baseline = top_ + line * kLinePoints + baseline_;
  const auto& cells = printed.cells;
  for (size_t first = 0; first < cells.size();) {
    run_.clear();
    size_t end = first;
    int next_x = cells[first].x;
    for (; end < cells.size() && cells[end].x == next_x && cells[end].pitch == cells[first].pitch &&
           cells[end].shown_control == cells[first].shown_control;
         ++end) {
      cp437::append_utf8(run_, cells[end].glyph);
      next_x += pitch_units(cells[end].pitch);
    }
    document_.text({.x = left_ + points(cells[first].x),
                    .baseline = baseline,
                    .size = kGlyphPoints,
                    .advance = points(pitch_units(cells[first].pitch)),
                    .colour = cells[first].shown_control ? kShownControl : kInk,
                    .utf8 = run_});
    first = end;
  }
}

void PdfPages::end_page() {
  if (status_.ok()) status_ = document_.end_page();
}

}  // namespace kv::tool::preview
