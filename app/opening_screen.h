// OPENING_SCREEN: the text shown once at program start.
#pragma once

#include "screens/screen_def.h"

namespace kv {

ScreenDef make_opening_screen();

}  // namespace kv
