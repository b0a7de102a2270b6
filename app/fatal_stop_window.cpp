#include "app/fatal_stop_window.h"

#include <algorithm>

#include "data/declarations.h"
#include "platform/frame.h"

namespace kv {
namespace {

constexpr uint8_t kFrame = 0x4F;  // white on red
constexpr uint8_t kText = 0x4E;   // yellow on red
constexpr size_t kMaxText = 74;
constexpr int kFatalStatus = exit_status::kFatalStop;

// A line longer than the window can hold (a deep path) goes on in the next rows.
std::vector<std::string> wrapped(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (l.empty()) out.push_back(l);
    for (size_t at = 0; at < l.size(); at += kMaxText) out.push_back(l.substr(at, kMaxText));
  }
  return out;
}

// The directory of the album file when the stop says that it was not found: its lines hold the
// file's full path right after the description.
std::optional<std::string> directory_without_album_file(const std::vector<std::string>& lines) {
  const std::string name = "/" + album_file_declaration().name;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& path = lines[i + 1];
    if (lines[i] != "FILE NOT FOUND" || !path.ends_with(name)) continue;
    std::string directory = path.substr(0, path.size() - name.size());
    return directory.empty() ? "/" : directory;
  }
  return std::nullopt;
}

}  // namespace

std::string stop_report(const std::vector<std::string>& lines, const std::string& log_path,
                        bool logged) {
  std::string out = "kvtrack: stopped:\n";
  for (const auto& line : lines) out += "    " + line + "\n";
  out += logged ? "kvtrack: these lines were written to " + log_path + "\n"
                : "kvtrack: the error log " + log_path + " could not be written\n";
  if (auto directory = directory_without_album_file(lines)) {
    out += "kvtrack: " + *directory +
           " holds no catalogue; `kvtrack-util init` makes an empty one there\n";
  }
  return out;
}

FatalStopWindow::FatalStopWindow(Forms& forms, std::function<bool(const FatalStop&)> write_log,
                                 std::string log_path)
    : forms_(forms), write_log_(std::move(write_log)), log_path_(std::move(log_path)) {}

std::string FatalStopWindow::report() const {
  return stop_ ? stop_report(stop_->lines, log_path_, logged_) : std::string();
}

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
  // The frame's middle rows leave their inside to the window's own colour.
  const std::string middle = double_frame_row(FrameRow::kMiddle, width, glyph::kTransparent);
  w.items = {
      /* 1 */ text_item(1, 1, kFrame, double_frame_row(FrameRow::kTop, width)),
      /* 2 */ repeat_spec(2, 1, height - 2, 1, 1, 1),
      /* 3 */ repeated_by(text_item(2, 1, kFrame, middle), 2),
      /* 4 */ text_item(height, 1, kFrame, double_frame_row(FrameRow::kBottom, width)),
  };
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty())
      w.items.push_back(text_item(3 + static_cast<int>(i), 3, kText, lines[i]));
  return w;
}

// A listing stopped in its middle still gives the printer what it printed before the stop. A
// printer fault there asks as always; ABORT at that prompt, or an end signal while the printer
// waits, does not cut the stop short: its window, the log and the closing of the files follow.
void FatalStopWindow::flush_printer() {
  if (!flush_printer_) return;
  try {
    flush_printer_();
  } catch (const ProgramEnd&) {
  }
}

void FatalStopWindow::fatal_stop(const FatalStop& stop) {
  if (stopping_) throw ProgramEnd{kFatalStatus};  // a second failure while closing the files
  stopping_ = true;
  stop_ = stop;
  flush_printer();
  {
    Forms::ProcedureScope scope(forms_);  // the window is shown again below, with its last line
    window_ = make_window(stop.lines);
    forms_.show_screen(window_);
    forms_.console().present();
    if (write_log_) logged_ = write_log_(stop);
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
