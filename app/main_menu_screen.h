// MAIN_MENU: the five tasks in their boxes, and the group prompt of row 23.
#pragma once

#include "app/menu_vars.h"
#include "screens/screen_def.h"

namespace kv {

// Item numbers that procedures refer to.
constexpr int kMainMenuField = 21;
constexpr int GROUP_PROMPT_AREA = 27;

ScreenDef make_main_menu(MenuVars& vars);

}  // namespace kv
