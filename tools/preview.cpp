/*
 * Shows a saved printer stream as UTF-8 text on standard output or as a PDF file.
 * preview_listing() feeds the stream in blocks to a PageLayout, which hands each page to a
 * callback. For text the callback writes the page at once; for a PDF it collects the pages, and
 * write_pdf() saves them after finish().
 */
#include "tools/preview.h"

#include <fstream>
#include <iostream>

#include "platform/printer.h"
#include "platform/program_end.h"
#include "tools/command_support.h"
#include "tools/preview_pages.h"
#include "tools/preview_pdf.h"
#include "tools/preview_text.h"

namespace kv::tool {
namespace {

// With no directory the bare name is used, which the system looks for in the current directory.
std::string default_stream(const std::string& directory) {
  return directory.empty() ? kDefaultPrinterFile : directory + "/" + kDefaultPrinterFile;
}

// The stream fed to the printer in blocks: the text preview of a listing of any length holds
// one block and one page.
bool feed_stream(std::istream& in, preview::PageLayout& layout) {
  std::string block(64 * 1024, '\0');
  // The last read usually falls short and fails, yet its bytes count, hence the gcount() test. A
  // stream of 150,000 bytes comes as 65,536, 65,536 and 18,928; the next read gives 0 and ends the
  // loop.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    layout.feed(std::string_view(block.data(), static_cast<size_t>(in.gcount())));
  }
  // Reaching the end sets eof and fail but not bad, so bad alone marks a read error.
  return !in.bad();
}

// Each page written as the paper is cut.
preview::PageLayout text_layout(Streams& s, std::string& text) {
  // The callback keeps references to s and text, so both must outlive the layout.
  return preview::PageLayout([&s, &text](const preview::PrintedPage& page) {
    text = preview::page_text(page);
    text += '\f';
    s.out << text;
  });
}

int write_pdf(const PreviewRequest& request, const preview::PrintedStream& pages, Streams& s) {
  ParseResult<void> written = preview::write_pdf(pages, request.paper, request.pdf_path);
  if (!written.ok()) {
    s.err << "kvtrack-util: " << written.error().message << "\n";
    return exit_status::kFailed;
  }
  s.out << request.pdf_path << ": " << pages.pages.size()
        << (pages.pages.size() == 1 ? " page\n" : " pages\n");
  return exit_status::kDone;
}

}  // namespace

int preview_listing(PreviewRequest request, const std::string& directory, Streams& s) {
  // Equal sides mean both outputs were asked for or neither was; each is a usage error.
  if (request.text == !request.pdf_path.empty()) {
    return usage_error("preview needs one of --pdf OUT.pdf and --text", s);
  }
  if (request.stream_path.empty()) request.stream_path = default_stream(directory);
  std::ifstream in(request.stream_path, std::ios::binary);
  // The PDF is made of every page at once (its pages are written when the document is saved).
  preview::PrintedStream pages;
  std::string text;
  preview::PageLayout layout =
      request.text ? text_layout(s, text)
                   : preview::PageLayout([&pages](const preview::PrintedPage& page) {
                       pages.pages.push_back(page);
                     });
  // In text mode, pages may already be written when a read error ends the run.
  if (!in || !feed_stream(in, layout)) {
    s.err << "kvtrack-util: cannot read " << request.stream_path << "\n";
    return exit_status::kFailed;
  }
  layout.finish();
  if (layout.pages() == 0) {
    s.err << "kvtrack-util: " << request.stream_path << " holds nothing to print\n";
    return exit_status::kFailed;
  }
  if (layout.shown_controls() > 0) {
    s.err << "kvtrack-util: " << layout.shown_controls()
          << " control bytes that the listing never sends are shown as ^ and a letter\n";
  }
  if (!request.text) return write_pdf(request, pages, s);
  // Flushed before the test, so that a failed write of buffered text still changes the exit
  // status.
  s.out << std::flush;
  return s.out ? exit_status::kDone : exit_status::kFailed;
}

const char* preview_build_note() {
  return preview::pdf_available()
             ? ""
             : "\nThis kvtrack-util was built without libhpdf: preview --pdf is not available.\n";
}

}  // namespace kv::tool
