// The help window: shows one entry of the help file over the screen and gives the screen back
// when the user closes it with any key.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace kv {

class HelpViewer {
 public:
  static constexpr const char* kNoHelp = "No help is available.";
  static constexpr const char* kFileMissing = "Help file cannot be found.";
  static constexpr const char* kNoTopic = "No help for this topic can be found.";
  // The most an entry can show: more lines, or longer ones, are cut.
  static constexpr int kMaxLines = 19;
  static constexpr int kMaxWidth = 74;

  // A new help file: its first failure to open says kNoHelp, later ones kFileMissing.
  void file_named(std::string path);

  // Shows the entry `topic` (upper case, up to 8 characters) and waits for a key to close it.
  void show(Console& console, const std::string& topic);

  // The lines the window shows for `topic`, looking for the file again; used by show().
  std::vector<std::string> lines_for(const std::string& topic);

 private:
  std::string path_;
  bool failed_before_ = false;
};

}  // namespace kv
