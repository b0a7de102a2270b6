// The floor of `kvtrack-util preview --pdf`: a plain cairo program that draws a listing's pages
// as the preview does (letter, the 8-inch line centred, 62 lines of 1/6 inch, DejaVu Sans Mono at
// 10.5 points stretched to 10 or 17.1 characters per inch), with nothing more than it needs: the
// stream read through a buffered stream, each line's runs shown with cairo_show_text, a page
// shown every 62 line feeds. It knows only the codes the listing sends and checks nothing.
//   cairo_listing LISTING.prn OUT.pdf
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <iconv.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) ||
      FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0, &face)) {
    return 1;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create(argv[2], 612, 792);
  cairo_t* cr = cairo_create(surface);
  cairo_set_font_face(cr, cairo_ft_font_face_create_for_ft_face(face, 0));
  const double em_advance = 1233.0 / 2048, ascent = 10.5 * 1901.0 / 2048;
  iconv_t to_utf8 = iconv_open("UTF-8", "CP437");
  double pitch = 7.2, x = 0;  // points a character, head position
  int line = 0;
  std::string run;
  double run_x = 0;
  auto flush = [&] {
    if (run.empty()) return;
    char utf8[4096];
    char *from = run.data(), *to = utf8;
    size_t left = run.size(), room = sizeof utf8 - 1;
    iconv(to_utf8, &from, &left, &to, &room);
    *to = '\0';
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, pitch / em_advance, 10.5);
    cairo_set_font_matrix(cr, &matrix);
    cairo_move_to(cr, 18 + run_x, 24 + line * 12 + ascent);
    cairo_show_text(cr, utf8);
    run.clear();
  };
  bool escape = false;
  for (auto c = std::istreambuf_iterator<char>(in); c != std::istreambuf_iterator<char>(); ++c) {
    if (escape) {
      pitch = *c == '\x0F' ? 4.2 : 7.2;
      escape = false;
    } else if (*c == '\x1B') {
      flush();
      escape = true;
    } else if (*c == '\n') {
      flush();
      if (++line == 62) line = 0, cairo_show_page(cr);
    } else if (*c == '\r') {
      flush();
      x = 0;
    } else {
      if (run.empty()) run_x = x;
      run += *c;
      x += pitch;
    }
  }
  flush();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
