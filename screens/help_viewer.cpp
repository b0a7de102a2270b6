/*
 * Shows a help entry in a framed box over the display and puts the display back after one key.
 * Each show() reads the help file afresh through lines_for(), which returns a message as the only
 * line when the file or the topic cannot be had, so show() has at least one line to draw.
 */
#include "screens/help_viewer.h"

#include <algorithm>
#include <string_view>

#include "platform/frame.h"
#include "screens/help_file.h"

namespace kv {
namespace {

constexpr uint8_t kFrameColour = 0x1F;  // white on blue
constexpr uint8_t kTextColour = 0x1E;   // yellow on blue
constexpr std::string_view kTitle = " HELP ";
constexpr std::string_view kClose = " Press any key to close ";

}  // namespace

void HelpViewer::file_named(std::string path) {
  path_ = std::move(path);
  failed_before_ = false;
}

std::vector<std::string> HelpViewer::lines_for(const std::string& topic) {
  auto file = load_help_file(path_);
  if (!file.ok()) {
    const char* text = failed_before_ ? kFileMissing : kNoHelp;
    // Stays set, even after a later success, until file_named() is called.
    failed_before_ = true;
    return {text};
  }
  const auto& entries = file.value().entries;
  auto it = entries.find(topic);
  if (it == entries.end() || it->second.empty()) return {kNoTopic};
  return it->second;
}

void HelpViewer::show(Console& console, const std::string& topic) {
  std::vector<std::string> lines = lines_for(topic);
  if (lines.size() > static_cast<size_t>(kMaxLines)) lines.resize(kMaxLines);
  int inner = static_cast<int>(kClose.size());
  for (auto& l : lines) {
    if (static_cast<int>(l.size()) > kMaxWidth) l.resize(kMaxWidth);
    inner = std::max(inner, static_cast<int>(l.size()));
  }
  // The frame and one blank row or column inside it add 2 on each side: 19 lines of 74 characters
  // make a box of 23 by 78.
  const int height = static_cast<int>(lines.size()) + 4, width = inner + 4;
  const Box box{(Display::kRows - height) / 2 + 1, (Display::kCols - width) / 2 + 1, height, width};

  Display& d = console.display();
  // Must be copied before anything is drawn.
  const Display saved = d;
  draw_double_frame(d, box, kFrameColour, kTextColour);
  write_centred(d, box, box.top, kTitle, kFrameColour);
  for (size_t i = 0; i < lines.size(); ++i)
    write_cells(d, box.top + 2 + static_cast<int>(i), box.left + 2, lines[i], kTextColour);
  write_centred(d, box, box.top + height - 1, kClose, kFrameColour);
  d.set_cursor_shape(CursorShape::kHidden);
  console.read_key();
  d = saved;
}

}  // namespace kv
