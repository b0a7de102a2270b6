// The style sheet and the script of the page of export --html, built into the tool from
// tools/html_page.css and tools/html_page.js.
#pragma once

#include <string_view>

namespace kv {

extern const std::string_view kHtmlPageStyle;
extern const std::string_view kHtmlPageScript;

}  // namespace kv
