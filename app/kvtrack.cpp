#include "app/kvtrack.h"

#include "form/process_scrn.h"
#include "listings/listing_procedures.h"
#include "platform/program_end.h"

namespace kv {
namespace {

constexpr int32_t kPauseStart = 1;
constexpr int32_t kPauseStep = 1;
constexpr int32_t kPauseLimit = 2500;
constexpr int kExitChoice = 5;

using Procedure = void (*)(Program&);

ListingContext listing_context(Program& p) {
  return {p.catalogue,        p.forms,
          p.printer,          p.clock,
          p.MAIN_MENU.screen, p.MAIN_MENU.GROUP_PROMPT_AREA,
          p.vars.SELGROUP};
}

void call_process_scrn(Program& p) {
  UpdateFormContext context{p.forms, p.catalogue, p.UPDATE_FORM};
  PROCESS_SCRN(context);
}

template <void (*kListing)(ListingContext&)>
void call_listing(Program& p) {
  ListingContext context = listing_context(p);
  kListing(context);
}

// The procedures behind main-menu choices 1 to 4, by choice number.
constexpr Procedure kChoices[] = {nullptr, call_process_scrn, call_listing<DO_REPORT>,
                                  call_listing<DO_SELECT>, call_listing<DO_REORDER>};

void pause_after_opening(Console& console) {
  // The passes are counted as the program always has, and the platform adds a pause that a
  // person can see on a fast machine; keys typed meanwhile wait for the main menu.
  volatile int32_t PAUSECOUNT = kPauseStart;
  while (PAUSECOUNT <= kPauseLimit) PAUSECOUNT = PAUSECOUNT + kPauseStep;
  console.present();
  console.opening_pause();
}

void call_procedure(Program& program, Procedure procedure) {
  Forms::ProcedureScope scope(program.forms);
  procedure(program);
}

}  // namespace

void KVTRACK(Program& program) {
  Forms& forms = program.forms;
  const Display start = program.console.display();
  forms.show_screen(program.OPENING_SCREEN);
  pause_after_opening(program.console);
  for (;;) {
    forms.show_screen(program.MAIN_MENU.screen);
    forms.run_input();
    const int k = forms.picked_choice();
    if (k == kExitChoice) break;
    if (k >= 1 && k < kExitChoice) call_procedure(program, kChoices[k]);
  }
  // The menu stays on the screen; the cursor and border of the start come back.
  Display& d = program.console.display();
  d.set_cursor_shape(start.cursor_shape());
  d.set_border(start.border());
  program.console.present();
}

int run_kvtrack(Program& program) {
  int status = exit_status::kDone;
  try {
    KVTRACK(program);
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  try {
    program.catalogue.close_all();
  } catch (const ProgramEnd& end) {
    status = end.status;
  }
  return status;
}

}  // namespace kv
