#include "tools/csv.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace kv::csv {
namespace {

constexpr size_t kReadSize = 64 * 1024;
constexpr int kEnd = -1;

// The bytes that end a run of a field without quotes: a comma, a line end, a quote (which may
// not stand there) and a NUL (which no text holds); a table, looked up once a byte.
constexpr std::array<bool, 256> kEndsPlainRun = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {',', '\r', '\n', '"', '\0'}) ends[c] = true;
  return ends;
}();
inline bool ends_plain_run(unsigned char c) {
  return kEndsPlainRun[c];
}

constexpr const char* kNotText = "a NUL byte, which no text file holds";
constexpr const char* kTooLong = "a row longer than 64 KiB";

}  // namespace

Reader::Reader(std::istream& in) : in_(&in) {}

Reader::Reader(int fd) : fd_(fd) {}

// The bytes not yet taken move to the front and a read appends after them, into a buffer that
// grows only when a long row needs it: a pipe that gives a few bytes a read costs no more than
// they are.
bool Reader::fill() {
  consumed_ += at_;
  const size_t had = end_ - at_;
  if (at_ > 0 && had > 0) std::memmove(buffer_.data(), buffer_.data() + at_, had);
  at_ = 0;
  end_ = had;
  if (buffer_.size() < end_ + kReadSize) buffer_.resize(end_ + kReadSize);
  size_t got = 0;
  bool failed = false;
  if (in_) {
    in_->read(buffer_.data() + end_, static_cast<std::streamsize>(kReadSize));
    got = static_cast<size_t>(in_->gcount());
    failed = in_->bad();
  } else {
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data() + end_, kReadSize);
    } while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<size_t>(n) : 0;
    failed = n < 0;
  }
  end_ += got;
  if (failed && !error_) error_ = ParseError{line_, "the file cannot be read"};
  return got > 0;
}

// A row may take at most kMaxRowBytes of the text, whatever the text is: the reader's memory is
// bounded, and a file that is no CSV at all ends at its first long line.
bool Reader::within_bounds(int row_line) {
  if (offset() - row_start_ <= kMaxRowBytes) return true;
  error_ = ParseError{row_line, kTooLong};
  return false;
}

int Reader::peek() {
  if (at_ >= end_ && !fill()) return kEnd;
  return static_cast<unsigned char>(buffer_[at_]);
}

int Reader::get() {
  int c = peek();
  if (c != kEnd) ++at_;
  return c;
}

// A field without quotes: the bytes up to the next comma or line end, taken a run at a time.
bool Reader::read_plain(std::string& field, int row_line) {
  while (peek() != kEnd) {
    size_t end = at_;
    while (end < end_ && !ends_plain_run(static_cast<unsigned char>(buffer_[end]))) ++end;
    field.append(buffer_, at_, end - at_);
    at_ = end;
    if (!within_bounds(row_line)) return false;
    if (end == end_) continue;  // the run goes on in the next read
    if (buffer_[end] == '"') {
      error_ = ParseError{line_, "a quote inside a field that is not quoted"};
      return false;
    }
    if (buffer_[end] == '\0') {
      error_ = ParseError{line_, kNotText};
      return false;
    }
    return true;
  }
  return !error_;
}

bool Reader::read_quoted(std::string& field, int row_line) {
  get();  // the opening quote
  for (;;) {
    int c = get();
    if (c == kEnd) {
      if (!error_) error_ = ParseError{row_line, "a quoted field is not closed"};
      return false;
    }
    if (c == '\0') {
      error_ = ParseError{line_, kNotText};
      return false;
    }
    if (!within_bounds(row_line)) return false;
    if (c == '"') {
      if (peek() != '"') break;
      get();
    }
    if (c == '\n') ++line_;
    field.push_back(static_cast<char>(c));
  }
  int c = peek();
  if (c != kEnd && c != ',' && c != '\r' && c != '\n') {
    error_ = ParseError{line_, "text after a closing quote"};
    return false;
  }
  return true;
}

// One record from the current position: false at the end of the text or at an error.
bool Reader::read_row(Row& row) {
  if (!started_) {
    started_ = true;
    if (peek() == 0xEF && end_ - at_ >= 3 && buffer_.compare(at_, 3, "\xEF\xBB\xBF") == 0) at_ += 3;
  }
  if (peek() == kEnd) return false;
  row.line = line_;
  row_start_ = offset();
  size_t count = 0;
  for (;;) {
    // The row's strings are used again from one row to the next: no allocation a field.
    if (count == row.fields.size()) row.fields.emplace_back();
    std::string& field = row.fields[count++];
    field.clear();
    if (peek() == '"') {
      if (!read_quoted(field, row.line)) return false;
    } else if (!read_plain(field, row.line)) {
      return false;
    }
    int c = get();
    if (c == ',') {
      if (!within_bounds(row.line)) return false;
      continue;
    }
    if (c == '\r' && peek() == '\n') get();
    ++line_;
    row.fields.resize(count);
    return true;
  }
}

bool Reader::blank_line(const Row& row) const {
  return row.fields.size() == 1 && row.fields[0].empty();
}

ParseResult<const Row*> Reader::next() {
  if (next_row(row_)) return &row_;
  if (error_) return *error_;
  return nullptr;
}

// The next row into `row`: false at the end of the text or at an error.
bool Reader::next_row(Row& row) {
  if (blank_count_ > 0 && after_blanks_) {  // blank lines that a row followed: rows after all
    row.line = blank_first_++;
    row.fields = {""};
    --blank_count_;
    return true;
  }
  if (after_blanks_) {
    row = std::move(*after_blanks_);
    after_blanks_.reset();
    return true;
  }
  while (read_row(row)) {
    if (!blank_line(row)) {
      if (blank_count_ == 0) return true;
      after_blanks_ = row;
      return next_row(row);
    }
    if (blank_count_++ == 0) blank_first_ = row.line;
  }
  return false;  // the end (blank lines there are no rows) or an error
}

ParseResult<std::vector<Row>> parse(std::string_view text) {
  std::istringstream in{std::string(text)};
  Reader reader(in);
  std::vector<Row> rows;
  for (;;) {
    ParseResult<const Row*> row = reader.next();
    if (!row.ok()) return row.error();
    if (!row.value()) return rows;
    rows.push_back(*row.value());
  }
}

std::string format_row(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back(',');
    const std::string& f = fields[i];
    bool quote = f.find_first_of(",\"\r\n") != std::string::npos ||
                 (!f.empty() && (f.front() == ' ' || f.back() == ' '));
    if (!quote) {
      out += f;
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out += "\r\n";
  return out;
}

}  // namespace kv::csv
