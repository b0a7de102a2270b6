// The module-level data of one run, created once by main() and handed to the procedures: the
// console and the forms layer, the device-error prompt, the album data, the printer and the
// clock, the main menu's variables and the program's screens.
#pragma once

#include "app/fatal_stop_window.h"
#include "app/main_menu_screen.h"
#include "app/menu_vars.h"
#include "app/opening_screen.h"
#include "data/record_access.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/device_error_prompt.h"
#include "platform/printer.h"
#include "screens/forms.h"

namespace kv {

struct Program {
  // The catalogue lives in the current directory; the printer is the one KVTRACK_PRINTER names.
  explicit Program(Console& console);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Console& console;
  Forms forms;
  DeviceErrorPrompt device_errors;
  FatalStopWindow fatal_stop;
  Catalogue catalogue;
  SystemClock clock;
  DevicePrinter printer;
  MenuVars vars;
  const ScreenDef OPENING_SCREEN;
  const ScreenDef MAIN_MENU;
  const ScreenDef UPDATE_FORM;
};

}  // namespace kv
