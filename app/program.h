// The module-level data of one run, created once by main() and handed to the procedures.
#pragma once

#include "app/main_menu_screen.h"
#include "app/menu_vars.h"
#include "app/opening_screen.h"
#include "platform/console.h"
#include "screens/forms.h"

namespace kv {

struct Program {
  explicit Program(Console& c)
      : console(c), forms(c), OPENING_SCREEN(make_opening_screen()), MAIN_MENU(make_main_menu(vars)) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& console;
  Forms forms;
  MenuVars vars;
  const ScreenDef OPENING_SCREEN;
  const ScreenDef MAIN_MENU;
};

}  // namespace kv
