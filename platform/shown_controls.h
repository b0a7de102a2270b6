// Text quoted from outside (a CSV cell, a command-line word, a file name) as a message shows it on
// a terminal: every character that would act on the terminal instead of being shown is written
// as its code, U+XXXX. That is the C0 controls (an escape could recolour or move the cursor, a
// carriage return overwrite the message's start), DEL, the C1 controls (U+009B is a second
// escape to an 8-bit terminal) and the marks that turn the direction of text (U+202E would
// show "txt.exe" for "exe.txt"). A byte that is not UTF-8 is written as \xNN.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace kv {

// The text with every such character written as its code; the others as they are.
std::string shown_controls(std::string_view utf8);

// A stream buffer that writes what it is given to `out` as shown_controls shows it, line by
// line: a line feed ends a line and is written as it is (the messages' own line ends), anything
// else is shown. What is left at a flush is written then, but for the start of a character
// whose other bytes are still to come.
class ControlShowingBuffer : public std::streambuf {
 public:
  explicit ControlShowingBuffer(std::streambuf* out) : out_(out) {}
  ~ControlShowingBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void write_lines(bool at_flush);

  std::streambuf* out_;
  std::string pending_;
};

}  // namespace kv
