#include "app/main_menu_entries.h"

#include "app/program.h"
#include "form/process_scrn.h"
#include "listings/listing_procedures.h"

namespace kv {
namespace {

void update_form(Program& p) {
  UpdateFormContext context{p.forms, p.catalogue, p.UPDATE_FORM};
  PROCESS_SCRN(context);
}

ListingContext listing_context(Program& p) {
  return {.catalogue = p.catalogue, .forms = p.forms, .printer = p.printer, .clock = p.clock};
}

template <void (*kListing)(ListingContext&)>
void listing(Program& p) {
  ListingContext context = listing_context(p);
  kListing(context);
}

template <void (*kListing)(ListingContext&, const ListingPrompt&), const MenuPrompt& kPrompt>
void asking_listing(Program& p) {
  ListingContext context = listing_context(p);
  kListing(context, p.MAIN_MENU.prompt(kPrompt));
}

// The entry of a listing that asks its question on the menu: the prompt is named once, for the
// screen that shows it and for the procedure that asks it.
template <void (*kListing)(ListingContext&, const ListingPrompt&), const MenuPrompt& kPrompt>
constexpr MainMenuEntry asking(std::string_view label, int row, int col) {
  return {label, row, col, asking_listing<kListing, kPrompt>, &kPrompt};
}

// GROUP_PROMPT_AREA, where DO_SELECT asks "ENTER GROUP NAME:", and the field of SELGROUP.
constexpr MenuPrompt kGroupPrompt{.row = 23,
                                  .area_col = 13,
                                  .area_width = 25,
                                  .field_col = 39,
                                  .picture = {PictureKind::kString, 30},
                                  .answer = [](MenuVars& v) {
                                    return Binding::text(v.SELGROUP.data(),
                                                         static_cast<int>(v.SELGROUP.size()));
                                  }};

constexpr MainMenuEntry kEntries[] = {
    {"ENTER/UPDATE ALBUM FILE", 12, 29, update_form},
    {"PRINT ENTIRE ALBUM LIST", 14, 29, listing<DO_REPORT>},
    asking<DO_SELECT, kGroupPrompt>("PRINT SELECTED GROUP LIST", 15, 28),
    {"PRINT REORDER ALBUMS ONLY", 16, 28, listing<DO_REORDER>},
    {"EXIT TO DOS", 17, 35},  // no procedure: KVTRACK returns
};

// One choice ends the run (tests/app/main_menu_test.cpp holds it: a compiler that instruments
// pointers for the sanitizers cannot compare a function's address as the program is compiled).

}  // namespace

std::span<const MainMenuEntry> main_menu_entries() {
  return kEntries;
}

}  // namespace kv
