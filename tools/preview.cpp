#include "tools/preview.h"

#include <cerrno>
#include <cstring>
#include <iostream>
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
  ParseResult<void> feed(uint64_t from, preview::PageLayout& layout) const {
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

int write_pdf(const PreviewRequest& request, const preview::PrintedStream& pages, Streams& s) {
  ParseResult<void> written = preview::write_pdf(pages, request.paper, request.pdf_path);
  if (!written.ok()) return failed(written.error(), s);
  s.out << request.pdf_path << ": " << pages.pages.size()
        << (pages.pages.size() == 1 ? " page\n" : " pages\n");
  return exit_status::kDone;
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
  // The PDF is made of every page at once (its pages are written when the document is saved).
  preview::PrintedStream pages;
  preview::PageLayout layout =
      request.text ? text_layout(s)
                   : preview::PageLayout([&pages](const preview::PrintedPage& page) {
                       pages.pages.push_back(page);
                     });
  if (ParseResult<void> fed = stream.feed(from, layout); !fed.ok()) {
    s.out << std::flush;
    return failed(fed.error(), s);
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
  s.out << std::flush;
  return s.out ? exit_status::kDone : exit_status::kFailed;
}

const char* preview_build_note() {
  return preview::pdf_available()
             ? ""
             : "\nThis kvtrack-util was built without libhpdf: preview --pdf is not available.\n";
}

}  // namespace kv::tool
