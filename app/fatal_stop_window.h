// The stop on a failure the program cannot continue from: the message window, the error log,
// every file closed, "Press any key to continue", and the end of the run with status 255.
#pragma once

#include <functional>
#include <string>

#include "data/record_access.h"
#include "screens/forms.h"

namespace kv {

class FatalStopWindow : public FatalStopHandler {
 public:
  // `write_log` writes the stop's lines to the error log; `close_files` closes every file.
  FatalStopWindow(Forms& forms, std::function<void(const FatalStop&)> write_log);

  void set_close_files(std::function<void()> close_files) { close_files_ = std::move(close_files); }
  // `flush_printer` hands the printer what a listing gave it so far; called before the window.
  void set_flush_printer(std::function<void()> flush_printer) {
    flush_printer_ = std::move(flush_printer);
  }

  [[noreturn]] void fatal_stop(const FatalStop& stop) override;

  // The window for the stop's lines, with or without the closing line.
  static ScreenDef make_window(const std::vector<std::string>& lines);

 private:
  void flush_printer();

  Forms& forms_;
  std::function<void(const FatalStop&)> write_log_;
  std::function<void()> close_files_;
  std::function<void()> flush_printer_;
  ScreenDef window_;
  bool stopping_ = false;
};

inline constexpr const char* kPressAnyKey = "Press any key to continue";

}  // namespace kv
