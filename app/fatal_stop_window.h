// The stop on a failure the program cannot continue from: the message window, the error log,
// every file closed, "Press any key to continue", and the end of the run with status 255.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/record_access.h"
#include "screens/forms_layer.h"

namespace kv {

class FatalStopWindow : public FatalStopHandler {
 public:
  // `write_log` writes the stop's lines to the error log, which stands at `log_path`, and tells
  // whether it could; `close_files` closes every file.
  FatalStopWindow(Forms& forms, std::function<bool(const FatalStop&)> write_log,
                  std::string log_path);

  void set_close_files(std::function<void()> close_files) { close_files_ = std::move(close_files); }
  // `flush_printer` hands the printer what a listing gave it so far; called before the window.
  void set_flush_printer(std::function<void()> flush_printer) {
    flush_printer_ = std::move(flush_printer);
  }

  [[noreturn]] void fatal_stop(const FatalStop& stop) override;

  // The window for the stop's lines, with or without the closing line.
  static ScreenDef make_window(const std::vector<std::string>& lines);

  // What the user is told on the terminal's own screen once the program's screen has gone (empty
  // when the run was not stopped).
  std::string report() const;

 private:
  void flush_printer();

  Forms& forms_;
  std::function<bool(const FatalStop&)> write_log_;
  std::string log_path_;
  std::function<void()> close_files_;
  std::function<void()> flush_printer_;
  ScreenDef window_;
  bool stopping_ = false;
  std::optional<FatalStop> stop_;
  bool logged_ = false;
};

inline constexpr const char* kPressAnyKey = "Press any key to continue";

// The report of a stop for standard error: the window's lines, where the error log was written
// (or that it could not be), and for a directory without an album file how to make a catalogue.
std::string stop_report(const std::vector<std::string>& lines, const std::string& log_path,
                        bool logged);

}  // namespace kv
