// The three listing procedures of the main menu: the entire album list, the albums of one group
// and the albums marked for reorder, each printed in NAMEKEY order through one AlbumListing.
#pragma once

#include "data/album_record.h"
#include "data/record_access.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "screens/forms_layer.h"
#include "screens/screen_def.h"

namespace kv {

// What the listing procedures work with: the album file, the forms layer with the main menu on
// top (for the group prompt), the printer and the clock, and the main menu's group name.
struct ListingContext {
  Catalogue& catalogue;
  Forms& forms;
  Printer& printer;
  Clock& clock;
  const ScreenDef& menu_screen;  // MAIN_MENU
  int group_prompt_area;         // GROUP_PROMPT_AREA: its item number, from 1
  const Text<30>& SELGROUP;      // bound to the entry field that follows the menu
};

void DO_REPORT(ListingContext& context);
void DO_SELECT(ListingContext& context);
void DO_REORDER(ListingContext& context);

}  // namespace kv
