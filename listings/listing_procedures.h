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

// What the listing procedures work with: the album file, the forms layer (with the main menu on
// top), the printer and the clock. It is built by name (designated initialisers), so that a member
// added with its default breaks no caller.
struct ListingContext {
  Catalogue& catalogue;
  Forms& forms;
  Printer& printer;
  Clock& clock;
};

// A question a listing asks before it prints, on the screen on top: the DisplayArea the question
// is shown in, the entry field its answer is typed into and the variable that field is bound to
// (DO_SELECT's: GROUP_PROMPT_AREA on row 23 of MAIN_MENU, the field after it and SELGROUP).
struct ListingPrompt {
  const ScreenDef& screen;
  int area = 0;   // the area's item number, from 1
  int field = 0;  // the entry field's number among the screen's fields, from 1
  Binding answer;
};

void DO_REPORT(ListingContext& context);
void DO_SELECT(ListingContext& context, const ListingPrompt& prompt);
void DO_REORDER(ListingContext& context);

}  // namespace kv
