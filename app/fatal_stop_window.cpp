#include "app/fatal_stop_window.h"

#include <algorithm>

namespace kv {
namespace {

constexpr uint8_t kFrame = 0x4F;  // white on red
constexpr uint8_t kText = 0x4E;   // yellow on red
constexpr size_t kMaxText = 74;
constexpr int kFatalStatus = 255;

// A line longer than the window can hold (a deep path) goes on in the next rows.
std::vector<std::string> wrapped(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (l.empty()) out.push_back(l);
    for (size_t at = 0; at < l.size(); at += kMaxText) out.push_back(l.substr(at, kMaxText));
  }
  return out;
}

// The top or bottom row of the frame: a corner, the double line, the other corner.
std::string frame_row(char left, int width, char right) {
  std::string row = rep(0xCD, width);
  row.front() = left;
  row.back() = right;
  return row;
}

}  // namespace

FatalStopWindow::FatalStopWindow(Forms& forms, std::function<void(const FatalStop&)> write_log)
    : forms_(forms), write_log_(std::move(write_log)) {}

ScreenDef FatalStopWindow::make_window(const std::vector<std::string>& given) {
  const std::vector<std::string> lines = wrapped(given);
  size_t inner = 0;
  for (const auto& l : lines) inner = std::max(inner, l.size());
  const int width = static_cast<int>(inner) + 4;
  const int height = static_cast<int>(lines.size()) + 4;
  ScreenDef w;
  w.base_colour = kText;
  w.window_width = width;
  w.window_height = height;
  w.items.push_back(text_item(1, 1, kFrame, frame_row('\xC9', width, '\xBB')));
  w.items.push_back(repeat_spec(2, 1, height - 2, 2, 1, width - 1));
  w.items.push_back(repeated_by(text_item(2, 1, kFrame, "\xBA"), 2));
  w.items.push_back(text_item(height, 1, kFrame, frame_row('\xC8', width, '\xBC')));
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty())
      w.items.push_back(text_item(3 + static_cast<int>(i), 3, kText, lines[i]));
  return w;
}

void FatalStopWindow::fatal_stop(const FatalStop& stop) {
  if (stopping_) throw ProgramEnd{kFatalStatus};  // a second failure while closing the files
  stopping_ = true;
  {
    Forms::ProcedureScope scope(forms_);  // the window is shown again below, with its last line
    window_ = make_window(stop.lines);
    forms_.show_screen(window_);
    forms_.console().present();
    if (write_log_) write_log_(stop);
    if (close_files_) close_files_();
  }
  std::vector<std::string> lines = stop.lines;
  lines.push_back("");
  lines.push_back(kPressAnyKey);
  window_ = make_window(lines);
  forms_.show_screen(window_);
  try {
    forms_.console().read_key();
  } catch (const ProgramEnd&) {
    // The keyboard ended first (a signal, or a script without a key left): the stop stands.
  }
  throw ProgramEnd{kFatalStatus};
}

}  // namespace kv
