// The main menu's module-level variables.
#pragma once

#include <cstdint>

#include "data/album_record.h"

namespace kv {

struct MenuVars {
  int32_t MENUPICK = 0;  // the main menu's bound variable; nothing else reads it
  Text<30> SELGROUP;     // the group name DO_SELECT asks for on row 23
};

}  // namespace kv
