// The text of KVTRACK.HLP, built into the tool from form/KVTRACK.HLP, and the texts earlier
// releases wrote, from form/earlier/: the first help file, and that of release 1.0.0.
#pragma once

#include <string_view>

namespace kv {

extern const std::string_view kHelpFileText;
extern const std::string_view kEarlierHelpFileText1;
extern const std::string_view kEarlierHelpFileText2;

}  // namespace kv
