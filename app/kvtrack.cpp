#include "app/kvtrack.h"

#include "app/main_menu_entries.h"
#include "platform/program_end.h"

namespace kv {
namespace {

constexpr int32_t kPauseStart = 1;
constexpr int32_t kPauseStep = 1;
constexpr int32_t kPauseLimit = 2500;

void pause_after_opening(Console& console) {
  // The passes are counted as the program always has, and the platform adds a pause that a
  // person can see on a fast machine; keys typed meanwhile wait for the main menu.
  volatile int32_t PAUSECOUNT = kPauseStart;
  while (PAUSECOUNT <= kPauseLimit) PAUSECOUNT = PAUSECOUNT + kPauseStep;
  console.present();
  console.opening_pause();
}

void call_procedure(Program& program, MenuProcedure procedure) {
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
    const std::span<const MainMenuEntry> entries = main_menu_entries();
    const int k = forms.picked_choice();
    if (k < 1 || k > static_cast<int>(entries.size())) continue;  // the input ended without a pick
    const MainMenuEntry& entry = entries[static_cast<size_t>(k - 1)];
    if (entry.ends_run()) break;
    call_procedure(program, entry.procedure);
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
