// A laid-out listing as a PDF file: one PDF page per listing page, on US letter or A4, the
// printer's 8-inch line centred on the sheet, in DejaVu Sans Mono (its box characters render
// the footer rule), each page drawn and written as the layout hands on its lines
// (tools/pdf_document.h).
#pragma once

#include "platform/parse_result.h"
#include "tools/pdf_document.h"
#include "tools/preview_pages.h"

namespace kv::tool::preview {

enum class Paper { kLetter, kA4 };

// Whether this build can write PDF (its module was built).
bool pdf_available();

// The pages of a listing drawn into a document as the paper hands on their lines. The first
// page that cannot be written stops the drawing; status() tells why.
class PdfPages {
 public:
  PdfPages(pdf::Document& document, Paper paper);
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  // What a PageLayout hands the lines to; it must not outlive this.
  PaperOut paper_out();
  const ParseResult<void>& status() const { return status_; }

 private:
  void draw(int line, const PrintedLine& printed);
  void end_page();

  pdf::Document& document_;
  double width_, height_, left_, top_, baseline_;
  ParseResult<void> status_;
  std::string run_;
};

}  // namespace kv::tool::preview
