#include "tools/preview.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/printer.h"
#include "platform/program_end.h"
#include "tools/command_support.h"
#include "tools/preview_pages.h"
#include "tools/preview_pdf.h"
#include "tools/preview_text.h"

namespace kv::tool {
namespace {

bool read_stream(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad();
}

std::string default_stream(const std::string& directory) {
  return directory.empty() ? kDefaultPrinterFile : directory + "/" + kDefaultPrinterFile;
}

int write_output(const PreviewRequest& request, const preview::PrintedStream& pages, Streams& s) {
  if (request.text) {
    s.out << preview::stream_text(pages) << std::flush;
    return s.out ? exit_status::kDone : exit_status::kFailed;
  }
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
  if (request.text == !request.pdf_path.empty()) {
    return usage_error("preview needs one of --pdf OUT.pdf and --text", s);
  }
  if (request.stream_path.empty()) request.stream_path = default_stream(directory);
  std::string bytes;
  if (!read_stream(request.stream_path, bytes)) {
    s.err << "kvtrack-util: cannot read " << request.stream_path << "\n";
    return exit_status::kFailed;
  }
  preview::PrintedStream pages = preview::lay_out(bytes);
  if (pages.pages.empty()) {
    s.err << "kvtrack-util: " << request.stream_path << " holds nothing to print\n";
    return exit_status::kFailed;
  }
  if (pages.shown_controls > 0) {
    s.err << "kvtrack-util: " << pages.shown_controls
          << " control bytes that the listing never sends are shown as ^ and a letter\n";
  }
  return write_output(request, pages, s);
}

const char* preview_build_note() {
  return preview::pdf_available()
             ? ""
             : "\nThis kvtrack-util was built without libhpdf: preview --pdf is not available.\n";
}

}  // namespace kv::tool
