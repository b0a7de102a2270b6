// One tape's label drawn in its box on a sheet: the tape number as a Code 128 barcode of its
// digits alone (what a scanner then types is what the form's Tape Number and find take), the
// number in large digits with the year under it, and the group and album below, each name
// shortened to fit the label. Everything stands inside the label, an inset clear of its edges;
// the barcode's quiet zones are kept clear of anything else.
#pragma once

#include <string>
#include <string_view>

#include "data/album_record.h"
#include "tools/barcode.h"
#include "tools/label_sheets.h"
#include "tools/pdf_document.h"

namespace kv::tool::labels {

// The narrowest bar, the barcode's module: 4/300 inch (0.339 mm), above the 0.25 mm that handheld
// scanners are specified for, and a whole number of dots on a printer of 300 or 600 dpi.
inline constexpr double kModule = inches(4.0 / 300);
// The quiet zone before the first bar and after the last, in modules.
inline constexpr int kQuietModules = 10;
// The widest Code 128 of a tape number: five digits are a start, two symbol characters of two
// digits, a change of code set and one of one digit, the check character and the stop, 79
// modules. The label keeps the room of the widest, so that every label of a sheet looks alike.
inline constexpr int kWidestSymbolModules = 79;
// What is kept clear around the label's contents, inside its edges.
inline constexpr double kInset = inches(0.075);

// A name set to fit: its UTF-8, and the size it is drawn at.
struct FittedText {
  std::string utf8;
  double size;
};

// `cp437` in `face` at `size` when it fits `width`; else at the size that makes it fit, down to
// `smallest`; else at `smallest`, cut where it fits with an ellipsis (…) after it. Widths are
// measured with the document's font.
FittedText fit_text(pdf::Document& document, pdf::Typeface face, std::string_view cp437,
                    double size, double smallest, double width);

// The album's label in `box`, with `symbol`, the Code 128 of its tape number.
void draw_label(pdf::Document& document, const LabelBox& box, const AlbumRecord& album,
                const barcode::Symbol& symbol);

}  // namespace kv::tool::labels
