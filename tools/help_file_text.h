// The text of KVTRACK.HLP, built into the tool from form/KVTRACK.HLP.
#pragma once

#include <string_view>

namespace kv {

extern const std::string_view kHelpFileText;

}  // namespace kv
