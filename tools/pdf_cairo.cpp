// The PDF documents of tools/pdf_document.h drawn by cairo, the 2D graphics library of the free
// desktop, in DejaVu Sans Mono (and DejaVu Sans, plain and bold, loaded when a text is in one)
// read with FreeType. Built into the module libkvtrack-pdf.so, which the tool loads the first
// time it makes a PDF: cairo and its libraries (about 2.9 MiB) are mapped by no other command.
// cairo's PDF surface writes each page to the file as it is shown and keeps of it only the page's
// place in the file; the fonts' subsets, their glyphs and Unicode maps are written at the end.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "tools/pdf_document.h"

namespace kv::tool::pdf {
namespace {

// FreeType made ready once for the process: cairo may hold a face (in its cache of fonts) after
// the document that loaded it has gone, and a face must not outlive its library.
FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  return library;
}

// The file the document is written to, and the first refusal of the operating system.
struct Output {
  int fd = -1;
  int error = 0;
};

cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<Output*>(closure);
  while (length > 0) {
    const ssize_t n = ::write(out->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out->error = errno;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

const cairo_user_data_key_t kFaceKey{};

// cairo's face of a FreeType face, which frees the FreeType face when cairo lets go of the last
// font made from it.
cairo_font_face_t* cairo_face_of(FT_Face face) {
  cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_set_user_data(made, &kFaceKey, face, [](void* f) {
        FT_Done_Face(static_cast<FT_Face>(f));
      }) != CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(face);
  }
  return made;
}

std::string font_missing(const char* file) {
  return std::string("cannot load the font ") + file + " (package fonts-dejavu-core)";
}

// cairo gives a glyph a position of its own beyond 10 ems (units of the text) from where the last
// glyph ended; a run of blanks wider than this (with a margin) is left out.
constexpr double kOwnPositionEms = 12.0;

class CairoDocument final : public Document {
 public:
  CairoDocument(std::string path, int fd, FT_Face face)
      : path_(std::move(path)), face_(face), metrics_(metrics_of(face)) {
    output_.fd = fd;
    font_face_ = cairo_face_of(face);
    surface_ = cairo_pdf_surface_create_for_stream(write_out, &output_, 612, 792);
    cr_ = cairo_create(surface_);
    cairo_set_font_face(cr_, font_face_);
  }

  ~CairoDocument() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
    cairo_font_face_destroy(font_face_);
    for (cairo_font_face_t* sans : sans_faces_) cairo_font_face_destroy(sans);
    if (output_.fd >= 0) ::close(output_.fd);
  }

  void set_info(const DocumentInfo& info) {
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
  }

  const FontMetrics& font() const override { return metrics_; }

  void begin_page(double width, double height) override {
    cairo_pdf_surface_set_size(surface_, width, height);
  }

  // Texts are gathered while their font and colour stay the same and shown together: what
  // cairo spends on a text is mostly the same for one glyph as for a thousand, and a listing's
  // page is a few dozen texts at one pitch. Blanks print nothing, and a long run of them (a
  // name's field filled up) is left out; see keep_blanks.
  void text(const Text& text) override {
    if (text.face != Typeface::kMono) return proportional(text);
    if (text.size != size_ || text.advance != advance_ || !(text.colour == colour_)) {
      show_gathered();
      use(text.size, text.advance);
      use(text.colour);
    }
    code_points_.clear();
    if (!cp437::decode_utf8(text.utf8, code_points_)) return;
    bool follows = false;  // the last character of this text was gathered as a glyph
    for (size_t i = 0; i < code_points_.size(); ++i) {
      if (code_points_[i] == U' ') {
        ++blanks_;
        continue;
      }
      const double x = text.x + static_cast<double>(i) * advance_;
      if (blanks_ > 0) follows = keep_blanks(follows, text.baseline);
      add_glyph(code_points_[i], follows ? end_x_ : x, text.baseline);
      follows = true;
    }
    blanks_ = 0;
  }

  double width(const Text& text) override {
    if (text.face == Typeface::kMono) {
      code_points_.clear();
      cp437::decode_utf8(text.utf8, code_points_);
      return static_cast<double>(code_points_.size()) * text.advance;
    }
    cairo_font_face_t* face = face_of(text.face);
    if (!face) return 0;
    cairo_text_extents_t extents{};
    cairo_save(cr_);
    cairo_set_font_face(cr_, face);
    cairo_set_font_size(cr_, text.size);
    cairo_text_extents(cr_, std::string(text.utf8).c_str(), &extents);
    cairo_restore(cr_);
    return extents.x_advance;
  }

  void fill(const Rectangle& r) override {
    show_gathered();
    use(r.colour);
    cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_fill(cr_);
  }

  ParseResult<void> end_page() override {
    show_gathered();
    cairo_show_page(cr_);
    return outcome(cairo_status(cr_));
  }

  ParseResult<void> finish() override {
    show_gathered();
    cairo_surface_finish(surface_);
    ParseResult<void> drawn = outcome(cairo_surface_status(surface_));
    const int fd = output_.fd;
    output_.fd = -1;
    if (::close(fd) != 0 && drawn.ok()) return written_error(errno);
    return drawn;
  }

 private:
  static FontMetrics metrics_of(FT_Face face) {
    const double em = face->units_per_EM;
    double advance = 0.6;
    if (FT_Load_Char(face, 'M', FT_LOAD_NO_SCALE) == 0) advance = face->glyph->advance.x / em;
    return {face->ascender / em, -face->descender / em, advance};
  }

  // A text in a face of its own glyph widths, shown at once: a label has a few of them.
  void proportional(const Text& text) {
    cairo_font_face_t* face = face_of(text.face);
    if (!face) return;
    show_gathered();
    use(text.colour);
    cairo_save(cr_);
    cairo_set_font_face(cr_, face);
    cairo_set_font_size(cr_, text.size);
    cairo_move_to(cr_, text.x, text.baseline);
    cairo_show_text(cr_, std::string(text.utf8).c_str());
    cairo_restore(cr_);
  }

  // DejaVu Sans or Sans Bold, loaded the first time a text is in it; nullptr when it cannot be,
  // which the page's end tells.
  cairo_font_face_t* face_of(Typeface typeface) {
    const bool bold = typeface == Typeface::kSansBold;
    cairo_font_face_t*& held = sans_faces_[bold ? 1 : 0];
    if (held || !missing_font_.empty()) return held;
    const char* file = bold ? kSansBoldFontFile : kSansFontFile;
    FT_Face face = nullptr;
    if (!freetype() || FT_New_Face(freetype(), file, 0, &face) != 0) {
      missing_font_ = font_missing(file);
      return nullptr;
    }
    held = cairo_face_of(face);
    return held;
  }

  static int utf8_length(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }

  unsigned long glyph_index(char32_t cp) {
    auto [at, added] = glyphs_of_.try_emplace(cp, 0);
    if (added) at->second = FT_Get_Char_Index(face_, cp);
    return at->second;
  }

  void add_glyph(char32_t cp, double x, double baseline) {
    glyphs_.push_back({glyph_index(cp), x, baseline});
    clusters_.push_back({utf8_length(cp), 1});
    cp437::append_utf8(utf8_, cp);
    end_x_ = x + step_;
  }

  // Whether the blanks between the text's last glyph and its next are written as glyphs (none
  // are before the first). cairo writes
  // the glyphs of a line one after the other, each the font's advance from the last, and a glyph
  // that stands elsewhere with a correction in thousandths of the em, reckoned from that
  // advance; but a reader advances each glyph by the PDF's widths, which are rounded (see
  // use()), so that such a correction puts the rest of the line off by what the rounding came
  // to over the glyphs before it. A glyph more than 10 ems from where the last one ended is
  // given a position of its own, with no such error. So a run of blanks that wide is left out
  // (the glyph after it placed where it stands), and a shorter one is written as the blank
  // glyphs it is, each the font's advance from the last.
  bool keep_blanks(bool after_a_glyph, double baseline) {
    const int blanks = std::exchange(blanks_, 0);
    if (!after_a_glyph || blanks * metrics_.advance > kOwnPositionEms) return false;
    for (int i = 0; i < blanks; ++i) add_glyph(U' ', end_x_, baseline);
    return true;
  }

  void show_gathered() {
    if (glyphs_.empty()) return;
    cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(),
                           static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    glyphs_.clear();
    clusters_.clear();
    utf8_.clear();
  }

  // The PDF's widths are whole thousandths of the em (DejaVu Sans Mono's 0.60205 is written
  // 602), and a reader advances each glyph by them; cairo places the glyphs of a line by the
  // font's own advance and writes a correction where a glyph's position strays from that. So
  // the font is stretched for the written width to be `advance`, and the glyphs after the first
  // of a text are placed by the font's own advance: no correction is written, and a reader puts
  // every glyph at exactly `advance` from the last, however long the line.
  void use(double size, double advance) {
    if (size == size_ && advance == advance_) return;
    size_ = size;
    advance_ = advance;
    const double stretch = advance_ / (std::round(1000.0 * metrics_.advance) / 1000.0);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, stretch, size_);
    cairo_set_font_matrix(cr_, &matrix);
    step_ = stretch * metrics_.advance;
  }

  void use(const Colour& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
  }

  ParseResult<void> outcome(cairo_status_t status) const {
    if (output_.error) return written_error(output_.error);
    if (!missing_font_.empty()) return ParseError{0, missing_font_};
    if (status == CAIRO_STATUS_SUCCESS) return {};
    return ParseError{0,
                      "cannot draw " + path_ + " (cairo: " + cairo_status_to_string(status) + ")"};
  }

  ParseError written_error(int error) const {
    return ParseError{0, "cannot write " + path_ + ": " + std::strerror(error)};
  }

  const std::string path_;
  FT_Face face_;
  const FontMetrics metrics_;
  Output output_;
  cairo_font_face_t* font_face_ = nullptr;
  cairo_font_face_t* sans_faces_[2] = {nullptr, nullptr};  // plain and bold, once loaded
  std::string missing_font_;                               // the face a text could not be in
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  double size_ = 0, advance_ = 0, step_ = 0;
  Colour colour_;  // cairo's own starts black
  std::unordered_map<char32_t, unsigned long> glyphs_of_;
  std::u32string code_points_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string utf8_;
  int blanks_ = 0;    // blanks of the text met since its last glyph
  double end_x_ = 0;  // where the last glyph gathered ends, by the font's advance
};

ParseResult<std::unique_ptr<Document>> create(const std::string& path, const DocumentInfo& info) {
  FT_Face face = nullptr;
  if (!freetype() || FT_New_Face(freetype(), kFontFile, 0, &face) != 0) {
    return ParseError{0, font_missing(kFontFile)};
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    FT_Done_Face(face);
    return ParseError{0, "cannot write " + path + ": " + std::strerror(error)};
  }
  auto document = std::make_unique<CairoDocument>(path, fd, face);
  document->set_info(info);
  return std::unique_ptr<Document>(std::move(document));
}

}  // namespace
}  // namespace kv::tool::pdf

extern "C" const KvtrackPdfCreate kvtrack_pdf_create = &kv::tool::pdf::create;
