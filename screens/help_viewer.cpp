#include "screens/help_viewer.h"

#include <algorithm>

#include "screens/help_file.h"

namespace kv {
namespace {

constexpr uint8_t kFrameColour = 0x1F;  // white on blue
constexpr uint8_t kTextColour = 0x1E;   // yellow on blue
constexpr const char* kTitle = " HELP ";
constexpr const char* kClose = " Press any key to close ";

void put(Display& d, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    if (Display::inside(row, col + static_cast<int>(i)))
      d.at(row, col + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attr};
}

}  // namespace

void HelpViewer::file_named(std::string path) {
  path_ = std::move(path);
  failed_before_ = false;
}

std::vector<std::string> HelpViewer::lines_for(const std::string& topic) {
  auto file = load_help_file(path_);
  if (!file.ok()) {
    const char* text = failed_before_ ? kFileMissing : kNoHelp;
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
  int inner = static_cast<int>(std::string_view(kClose).size());
  for (auto& l : lines) {
    if (static_cast<int>(l.size()) > kMaxWidth) l.resize(kMaxWidth);
    inner = std::max(inner, static_cast<int>(l.size()));
  }
  const int height = static_cast<int>(lines.size()) + 4, width = inner + 4;
  const int top = (Display::kRows - height) / 2 + 1, left = (Display::kCols - width) / 2 + 1;

  Display& d = console.display();
  const Display saved = d;
  std::string horizontal(static_cast<size_t>(width - 2), '\xCD');
  put(d, top, left, "\xC9" + horizontal + "\xBB", kFrameColour);
  put(d, top, left + (width - 6) / 2, kTitle, kFrameColour);
  for (int r = 1; r < height - 1; ++r) {
    put(d, top + r, left, "\xBA", kFrameColour);
    put(d, top + r, left + 1, std::string(static_cast<size_t>(width - 2), ' '), kTextColour);
    put(d, top + r, left + width - 1, "\xBA", kFrameColour);
  }
  for (size_t i = 0; i < lines.size(); ++i)
    put(d, top + 2 + static_cast<int>(i), left + 2, lines[i], kTextColour);
  put(d, top + height - 1, left, "\xC8" + horizontal + "\xBC", kFrameColour);
  const int close_width = static_cast<int>(std::string_view(kClose).size());
  put(d, top + height - 1, left + (width - close_width) / 2, kClose, kFrameColour);
  d.set_cursor_shape(CursorShape::kHidden);
  console.read_key();
  d = saved;
}

}  // namespace kv
