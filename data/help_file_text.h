// The text of the catalogue's KVTRACK.HLP, built in from data/KVTRACK.HLP, and the texts earlier
// releases wrote, from data/earlier/: the first help file, and that of release 1.0.0.
// (This release's text is that of 1.1.0.)
#pragma once

#include <string_view>

namespace kv {

extern const std::string_view kHelpFileText;
extern const std::string_view kEarlierHelpFileText1;
extern const std::string_view kEarlierHelpFileText2;

}  // namespace kv
