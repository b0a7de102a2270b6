// The module-level data of one run, created once by main() and handed to the procedures: the
// console and the forms layer, the device-error prompt, the album data, the printer and the
// clock, the main menu's variables and the program's screens.
#pragma once

#include <string>

#include "app/fatal_stop_window.h"
#include "app/main_menu_screen.h"
#include "app/menu_vars.h"
#include "app/opening_screen.h"
#include "data/record_access.h"
#include "form/update_form.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/device_error_prompt.h"
#include "platform/file_io.h"
#include "platform/printer.h"
#include "screens/forms_layer.h"

namespace kv {

struct Program {
  // The catalogue and its error log are the files of `directory`, reached through `io` (main()
  // gives the system's files and the current directory), the album file as `album_file` declares
  // it (a test's layout of the record, else this program's); the printer is the one
  // KVTRACK_PRINTER names.
  Program(Console& console, FileIo& io, std::string directory,
          const FileDeclaration& album_file = album_file_declaration());
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  FileIo& io;
  const std::string directory;
  Console& console;
  Forms forms;
  DeviceErrorPrompt device_errors;
  FatalStopWindow fatal_stop;
  Catalogue catalogue;
  SystemClock clock;
  DevicePrinter printer;
  MenuVars vars;
  // The screens come last: their fields are bound to members above (MAIN_MENU to `vars`,
  // UPDATE_FORM to the album buffer and ACTION of `catalogue`), by pointers taken when each screen
  // is built. Members are built in the order they are declared, so those members exist first and
  // outlive the screens; a member moved below them would be bound before it is built.
  const ScreenDef OPENING_SCREEN;
  const MainMenu MAIN_MENU;
  const UpdateForm UPDATE_FORM;
};

}  // namespace kv
