// MAIN_MENU's entries, first to last: each choice's text, its place on the screen, the procedure
// it calls and the question that procedure asks on the menu itself. The menu's choices and their
// count, the prompts below the boxes, the choice that ends the run and KVTRACK's dispatch are all
// made from this table; the choices' neighbours follow from their places.
#pragma once

#include <span>
#include <string_view>

#include "app/menu_vars.h"
#include "screens/screen_def.h"

namespace kv {

struct Program;

// A question a procedure asks on MAIN_MENU before it does its work: the DisplayArea the question
// is shown in and the entry field the answer is typed into, both on one row in the choices'
// colour, the field bound to a variable of MenuVars.
struct MenuPrompt {
  int row = 0;
  int area_col = 0;
  int area_width = 0;
  int field_col = 0;
  Picture picture;
  Binding (*answer)(MenuVars& vars) = nullptr;
};

// What picking a choice calls.
using MenuProcedure = void (*)(Program& program);

struct MainMenuEntry {
  std::string_view label;
  int row = 0;  // the label's first cell
  int col = 0;
  MenuProcedure procedure = nullptr;   // none: the choice returns from KVTRACK, ending the run
  const MenuPrompt* prompt = nullptr;  // none: the procedure asks nothing on the menu

  constexpr bool ends_run() const { return procedure == nullptr; }
};

std::span<const MainMenuEntry> main_menu_entries();

}  // namespace kv
