// MAIN_MENU: the choices of the main menu's table in their boxes, and the prompts its listings
// ask below them (DO_SELECT's group name on row 23).
#pragma once

#include <vector>

#include "app/main_menu_entries.h"
#include "app/menu_vars.h"
#include "listings/listing_procedures.h"
#include "screens/screen_def.h"

namespace kv {

struct MainMenu {
  ScreenDef screen;

  // Where a prompt of the table stands on the screen, from the builder.
  struct PromptNumbers {
    const MenuPrompt* prompt = nullptr;
    int area = 0;       // the DisplayArea's item number
    ItemNumbers field;  // the entry field's item and field numbers
  };
  std::vector<PromptNumbers> prompts;

  // A prompt of the table as its listing asks it on this screen.
  ListingPrompt prompt(const MenuPrompt& prompt) const;
};

MainMenu make_main_menu(MenuVars& vars);

}  // namespace kv
