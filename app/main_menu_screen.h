// MAIN_MENU: the five tasks in their boxes, and the group prompt of row 23.
#pragma once

#include "app/menu_vars.h"
#include "screens/screen_def.h"

namespace kv {

struct MainMenu {
  ScreenDef screen;
  int GROUP_PROMPT_AREA = 0;  // the item number DO_SELECT shows its prompt in, from the builder
};

MainMenu make_main_menu(MenuVars& vars);

}  // namespace kv
