/*
 * Connects the parts of one run, from the console and files to the stop window, printer and
 * screens, each built from members declared before it.
 */
#include "app/program.h"

#include <ctime>

#include "data/declarations.h"
#include "data/error_log.h"
#include "form/update_form.h"

namespace kv {

Program::Program(Console& c, FileIo& file_io, std::string dir, const FileDeclaration& album_file)
    : io(file_io),
      directory(std::move(dir)),
      console(c),
      forms(c),
      device_errors(c),
      fatal_stop(
          forms,
          [this](const FatalStop& stop) {
            return append_error_log(io, directory, stop.lines, std::time(nullptr));
          },
          io.full_path(path_in(directory, kErrorLogName))),
      catalogue(io, directory, fatal_stop, device_errors, album_file),
      printer(printer_target_from_environment(), device_errors, printer_timeout_from_environment()),
      OPENING_SCREEN(make_opening_screen()),
      MAIN_MENU(make_main_menu(vars)),
      UPDATE_FORM(make_update_form(catalogue)) {
  // Set here because the catalogue takes fatal_stop in its constructor and so is built after it; a
  // stop before this point finds no callbacks and skips both steps.
  fatal_stop.set_close_files([this] { catalogue.close_all(); });
  fatal_stop.set_flush_printer([this] { printer.flush(); });
}

}  // namespace kv
