// A PDF document drawn a page at a time: each page is written to the file as it is ended, so a
// document of any length is drawn in the memory of one page. Its drawing is what a printed page
// of the tool needs: text in DejaVu Sans Mono at a position, each character a set advance from
// the last (the glyphs widened or narrowed to it), text in DejaVu Sans, plain or bold, each glyph
// its own width, with the width a text will take (a name shortened to fit a label), and filled
// rectangles (a rule, a bar of a barcode). The document is drawn by cairo in a module of the
// tool's own, libkvtrack-pdf.so, loaded the first time a document is made: a command that makes
// no PDF never maps cairo.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/parse_result.h"

namespace kv::tool::pdf {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kSansFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSansBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr double kPointsPerInch = 72.0;

struct Colour {
  double red = 0, green = 0, blue = 0;
  bool operator==(const Colour&) const = default;
};

// The faces of DejaVu (package fonts-dejavu-core) a text is drawn in. They share their ascent
// and descent (1901 and 483 of the 2048 units of their em), so that font() tells them all.
enum class Typeface {
  kMono,      // DejaVu Sans Mono, each character `advance` from the last
  kSans,      // DejaVu Sans, each glyph its own width
  kSansBold,  // DejaVu Sans Bold, each glyph its own width
};

// Positions are in points from the top-left corner of the page, y downward.
struct Text {
  double x, baseline;
  double size;     // the font's em, in points
  double advance;  // kMono: from one character's left edge to the next one's, in points
  Colour colour;
  std::string_view utf8;
  Typeface face = Typeface::kMono;
};

struct Rectangle {
  double x, y, width, height;
  Colour colour;
};

// The font's own proportions, per point of its size.
struct FontMetrics {
  double ascent;   // above the baseline
  double descent;  // below it
  double advance;  // from one character to the next, unstretched
};

class Document {
 public:
  virtual ~Document() = default;
  virtual const FontMetrics& font() const = 0;
  virtual void begin_page(double width, double height) = 0;
  virtual void text(const Text& text) = 0;
  // How far the text reaches from its x, in points: its characters' advances, as text() would
  // draw them. 0 when its face cannot be loaded (end_page() then tells why).
  virtual double width(const Text& text) = 0;
  virtual void fill(const Rectangle& rectangle) = 0;
  // The page written to the file, or why it could not be.
  virtual ParseResult<void> end_page() = 0;
  // The end of the document written and the file closed, or why not.
  virtual ParseResult<void> finish() = 0;
};

struct DocumentInfo {
  std::string title, creator;
};

// A new document written to `path` (made anew, or emptied), or why there is none: the module or
// the font missing, or the file that cannot be made.
ParseResult<std::unique_ptr<Document>> create_document(const std::string& path,
                                                       const DocumentInfo& info);

// The file a document was begun in removed, once it could not be finished: no half-made PDF is
// left. A device or a FIFO named for it is left as it is.
void remove_unfinished(const std::string& path);

}  // namespace kv::tool::pdf

// The module's entry point, found by name: a pointer to its create_document.
using KvtrackPdfCreate = kv::ParseResult<std::unique_ptr<kv::tool::pdf::Document>> (*)(
    const std::string& path, const kv::tool::pdf::DocumentInfo& info);
extern "C" __attribute__((visibility("default"))) const KvtrackPdfCreate kvtrack_pdf_create;
inline constexpr const char* kPdfModuleName = "libkvtrack-pdf.so";
inline constexpr const char* kPdfModuleEntry = "kvtrack_pdf_create";
