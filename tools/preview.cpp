#include "tools/preview.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/printer.h"
#include "platform/program_end.h"
#include "tools/command_support.h"
#include "tools/preview_pages.h"
#include "tools/preview_pdf.h"
#include "tools/preview_text.h"

namespace kv::tool {
namespace {

constexpr size_t kBlockBytes = 64 * 1024;

// With no directory the bare name is used, which the system looks for in the current directory.
std::string default_stream(const std::string& directory) {
  return directory.empty() ? kDefaultPrinterFile : directory + "/" + kDefaultPrinterFile;
}

// The printer stream, opened as the catalogue's files are (a FIFO, a device or a directory is
// refused at once, never waited on or read without end), and read up to the size it had then.
class StreamFile {
 public:
  StreamFile(FileIo& io, std::string path) : io_(io), path_(std::move(path)) {}
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  ~StreamFile() {
    if (handle_ >= 0) io_.close(handle_);
  }

  ParseResult<void> open() {
    if (int error = io_.open(path_, OpenMode::kReadOnly, handle_)) {
      handle_ = -1;
      if (error == EISDIR || error == ENXIO) {
        return failure(
            " is not a regular file (a directory, a FIFO or a device); preview reads "
            "only a file");
      }
      return ParseError{0, "cannot read " + path_ + ": " + std::strerror(error)};
    }
    if (int error = io_.size(handle_, size_)) {
      return ParseError{0, "cannot read " + path_ + ": " + std::strerror(error)};
    }
    return {};
  }

  // The bytes from `from` to the size the file had when it was opened, fed to the layout a block
  // at a time. A file that shrinks or grows while it is read (cut short, or being printed into
  // without end) is told as such: what was shown is then not the whole of it.
  ParseResult<void> feed(uint64_t from, preview::PageLayout& layout,
                         const std::function<ParseResult<void>()>& drawn = nullptr) const {
    std::string block(kBlockBytes, '\0');
    for (uint64_t at = from; at < size_;) {
      const IoResult got =
          io_.read_at(handle_, at, block.data(),
                      static_cast<size_t>(std::min<uint64_t>(block.size(), size_ - at)));
      if (got.error) return ParseError{0, "cannot read " + path_ + ": " + std::strerror(got.error)};
      if (got.bytes == 0) {
        return failure(" was cut short while it was read: it ends at byte " + std::to_string(at) +
                       " of the " + std::to_string(size_) + " it held");
      }
      ParseResult<void> fed = layout.feed(std::string_view(block.data(), got.bytes));
      if (!fed.ok()) return failure(": " + fed.error().message);
      if (drawn) {
        if (ParseResult<void> ok = drawn(); !ok.ok()) return ok;
      }
      at += got.bytes;
    }
    char past_the_end;
    if (io_.read_at(handle_, size_, &past_the_end, 1).bytes > 0) {
      return failure(" grew while it was read (is a listing printing into it?): only the " +
                     std::to_string(size_) + " bytes it held at first are shown");
    }
    return {};
  }

  const std::string& path() const { return path_; }

 private:
  ParseError failure(const std::string& what) const { return ParseError{0, path_ + what}; }

  FileIo& io_;
  const std::string path_;
  int handle_ = -1;
  uint64_t size_ = 0;
};

// Where the listing printed last begins: the first byte of the last page whose footer says
// PAGE # 1. Listings are appended to the printer file one after the other, and each one's
// numbers begin at 1.
ParseResult<uint64_t> last_listing_start(const StreamFile& stream) {
  std::optional<uint64_t> start;
  preview::PageLayout* finder = nullptr;
  preview::PageLayout layout(preview::PaperOut{[&](int line, const preview::PrintedLine& printed) {
                                                 if (line == preview::kFooterLine &&
                                                     preview::footer_page_number(printed) == 1) {
                                                   start = finder->page_start();
                                                 }
                                               },
                                               [] {}});
  finder = &layout;
  ParseResult<void> fed = stream.feed(0, layout);
  if (!fed.ok()) return fed.error();
  if (!start) {
    return ParseError{0,
                      stream.path() + " holds no listing's first page (no footer says PAGE # 1)"};
  }
  return *start;
}

// Each line written as the head leaves it, each page ended by a form feed.
preview::PageLayout text_layout(Streams& s) {
  return preview::PageLayout(preview::PaperOut{[&s](int, const preview::PrintedLine& printed) {
                                                 s.out << preview::line_text(printed) << '\n';
                                               },
                                               [&s] { s.out << '\f'; }});
}

int failed(const ParseError& error, Streams& s) {
  s.err << "kvtrack-util: " << error.message << "\n";
  return exit_status::kFailed;
}

// The stream from `from` laid out to its end, the last page cut; `drawn` tells after every
// block whether what the pages are handed to still takes them.
ParseResult<void> lay_out(const StreamFile& stream, uint64_t from, preview::PageLayout& layout,
                          const std::function<ParseResult<void>()>& drawn, Streams& s) {
  if (ParseResult<void> fed = stream.feed(from, layout, drawn); !fed.ok()) return fed;
  layout.finish();
  if (ParseResult<void> ok = drawn(); !ok.ok()) return ok;
  if (layout.pages() == 0) return ParseError{0, stream.path() + " holds nothing to print"};
  if (layout.shown_controls() > 0) {
    s.err << "kvtrack-util: " << layout.shown_controls()
          << " control bytes that the listing never sends are shown as ^ and a letter\n";
  }
  return {};
}

ParseResult<int> draw_pdf(pdf::Document& document, const PreviewRequest& request,
                          const StreamFile& stream, uint64_t from, Streams& s) {
  preview::PdfPages pages(document, request.paper);
  preview::PageLayout layout(pages.paper_out());
  ParseResult<void> drawn = lay_out(
      stream, from, layout, [&pages] { return pages.status(); }, s);
  if (!drawn.ok()) return drawn.error();
  if (ParseResult<void> finished = document.finish(); !finished.ok()) return finished.error();
  return layout.pages();
}

// The PDF is left only when it is whole: a file begun for it is removed when it cannot be
// finished (a device or a FIFO named for it is left as it is, and so is a file of the name when
// no document could be begun).
ParseResult<int> write_pdf(const PreviewRequest& request, const StreamFile& stream, uint64_t from,
                           Streams& s) {
  ParseResult<std::unique_ptr<pdf::Document>> document = pdf::create_document(
      request.pdf_path, {.title = "KIVOTRACK album listing", .creator = "kvtrack-util preview"});
  if (!document.ok()) return document.error();
  ParseResult<int> pages = draw_pdf(*document.value(), request, stream, from, s);
  document.value().reset();
  if (!pages.ok()) pdf::remove_unfinished(request.pdf_path);
  return pages;
}

int pdf_preview(const PreviewRequest& request, const StreamFile& stream, uint64_t from,
                Streams& s) {
  if (!preview::pdf_available()) {
    return failed({0,
                   "this kvtrack-util was built without PDF output (cairo was not found); use "
                   "--text"},
                  s);
  }
  ParseResult<int> pages = write_pdf(request, stream, from, s);
  if (!pages.ok()) return failed(pages.error(), s);
  s.out << request.pdf_path << ": " << pages.value()
        << (pages.value() == 1 ? " page\n" : " pages\n");
  return exit_status::kDone;
}

int text_preview(const StreamFile& stream, uint64_t from, Streams& s) {
  preview::PageLayout layout = text_layout(s);
  ParseResult<void> shown = lay_out(
      stream, from, layout,
      [&s]() -> ParseResult<void> {
        if (s.out) return {};
        return ParseError{0, "cannot write the text to standard output"};
      },
      s);
  s.out << std::flush;
  if (!shown.ok()) return failed(shown.error(), s);
  return s.out ? exit_status::kDone : exit_status::kFailed;
}

}  // namespace

int preview_listing(PreviewRequest request, FileIo& io, const std::string& directory, Streams& s) {
  if (request.text == !request.pdf_path.empty()) {
    return usage_error("preview needs one of --pdf OUT.pdf and --text", s);
  }
  if (request.stream_path.empty()) request.stream_path = default_stream(directory);
  StreamFile stream(io, request.stream_path);
  if (ParseResult<void> opened = stream.open(); !opened.ok()) return failed(opened.error(), s);
  uint64_t from = 0;
  if (request.last) {
    ParseResult<uint64_t> start = last_listing_start(stream);
    if (!start.ok()) return failed(start.error(), s);
    from = start.value();
  }
  return request.text ? text_preview(stream, from, s) : pdf_preview(request, stream, from, s);
}

const char* preview_build_note() {
  return preview::pdf_available()
             ? ""
             : "\nThis kvtrack-util was built without cairo: preview --pdf is not available.\n";
}

}  // namespace kv::tool
