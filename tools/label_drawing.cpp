#include "tools/label_drawing.h"

#include <algorithm>
#include <string>

#include "platform/cp437.h"

namespace kv::tool::labels {
namespace {

using pdf::Typeface;

constexpr pdf::Colour kInk{0, 0, 0};
// The top half of the label's contents holds the number and the barcode beside it, the lower
// half the group and the album, a line each.
constexpr double kBandShare = 0.5;
constexpr double kNumberShare = 0.7;  // of the band's height, the number's line
constexpr double kYearShare = 0.3;    // of the band's height, the year's line under it
constexpr double kGap = 2.0;          // points between the number and the barcode, and below
constexpr double kLargestName = 12.0;
constexpr double kSmallestName = 7.0;
constexpr double kLargestYear = 10.0;
constexpr const char* kEllipsis = "\u2026";

struct Content {
  double x, y, width, height;
};

pdf::Text text_at(double x, double baseline, double size, Typeface face, std::string_view utf8) {
  return {.x = x,
          .baseline = baseline,
          .size = size,
          .advance = 0,
          .colour = kInk,
          .utf8 = utf8,
          .face = face};
}

double measured(pdf::Document& document, Typeface face, std::string_view utf8, double size) {
  return document.width(text_at(0, 0, size, face, utf8));
}

// The bars at the right of the band, the last a quiet zone from its edge; the number's room ends
// a quiet zone and a gap before the widest symbol's first bar.
void draw_barcode(pdf::Document& document, const Content& band, const barcode::Symbol& symbol) {
  const double left = band.x + band.width - (symbol.modules + kQuietModules) * kModule;
  for (const barcode::Bar& bar : symbol.bars) {
    document.fill({.x = left + bar.x * kModule,
                   .y = band.y,
                   .width = bar.width * kModule,
                   .height = band.height,
                   .colour = kInk});
  }
}

// The number at the top left, in the band's upper part and no wider than five digits fit beside
// the barcode's room; the year (when it is known) at the bottom of the band under it.
void draw_number_and_year(pdf::Document& document, const Content& band, const AlbumRecord& album) {
  const pdf::FontMetrics& font = document.font();
  const double room = band.width - (kWidestSymbolModules + 2 * kQuietModules) * kModule - kGap;
  const double widest = measured(document, Typeface::kSansBold, "00000", 1.0);
  const double size = std::min(widest > 0 ? room / widest : 0.0,
                               kNumberShare * band.height / (font.ascent + font.descent));
  const std::string number = std::to_string(album.TAPENUM);
  document.text(text_at(band.x, band.y + font.ascent * size, size, Typeface::kSansBold, number));
  if (album.YEARREL == 0) return;
  const double year_size =
      std::min(kLargestYear, kYearShare * band.height / (font.ascent + font.descent));
  const std::string year = std::to_string(album.YEARREL);
  document.text(text_at(band.x, band.y + band.height - font.descent * year_size, year_size,
                        Typeface::kSans, year));
}

// A name on a line of its own, centred on the line's height.
void draw_name(pdf::Document& document, const Content& line, Typeface face,
               std::string_view cp437) {
  const pdf::FontMetrics& font = document.font();
  const double size = std::min(kLargestName, line.height / (font.ascent + font.descent));
  const FittedText fitted =
      fit_text(document, face, cp437, size, std::min(size, kSmallestName), line.width);
  const double room = line.height - fitted.size * (font.ascent + font.descent);
  document.text(text_at(line.x, line.y + room / 2 + font.ascent * fitted.size, fitted.size, face,
                        fitted.utf8));
}

}  // namespace

FittedText fit_text(pdf::Document& document, Typeface face, std::string_view cp437, double size,
                    double smallest, double width) {
  const std::string whole = cp437::to_utf8(cp437);
  const double at_size = measured(document, face, whole, size);
  if (at_size <= width) return {whole, size};
  // A text's width grows with its size, but not exactly in proportion (the advances are
  // rounded at each size): from the proportional size down, in steps of 1 %.
  for (double fitting = size * width / at_size; fitting >= smallest; fitting *= 0.99) {
    if (measured(document, face, whole, fitting) <= width) return {whole, fitting};
  }
  // Cut one character at a time from the end (blanks before the ellipsis with it), until the
  // rest and the ellipsis fit.
  for (size_t kept = cp437.size(); kept-- > 0;) {
    std::string_view rest = cp437.substr(0, kept);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    std::string cut = cp437::to_utf8(rest) + kEllipsis;
    if (measured(document, face, cut, smallest) <= width) return {std::move(cut), smallest};
  }
  return {"", smallest};
}

void draw_label(pdf::Document& document, const LabelBox& box, const AlbumRecord& album,
                const barcode::Symbol& symbol) {
  const Content content{box.x + kInset, box.y + kInset, box.width - 2 * kInset,
                        box.height - 2 * kInset};
  const Content band{content.x, content.y, content.width, kBandShare * content.height};
  draw_barcode(document, band, symbol);
  draw_number_and_year(document, band, album);
  const double names_top = band.y + band.height + kGap;
  const double line_height = (content.y + content.height - names_top) / 2;
  draw_name(document, {content.x, names_top, content.width, line_height}, Typeface::kSansBold,
            album.NAME.trimmed());
  draw_name(document, {content.x, names_top + line_height, content.width, line_height},
            Typeface::kSans, album.ALBUM.trimmed());
}

}  // namespace kv::tool::labels
