// UPDATE_FORM: the album update form, bound to the album record buffer and ACTION.
#pragma once

#include <array>
#include <iterator>

#include "data/album_record.h"
#include "data/record_access.h"
#include "screens/screen_def.h"

namespace kv {

// The item and field numbers PROCESS_SCRN refers to, as the form's builder gave them.
struct UpdateFormNumbers {
  int MESSAGE_LINE = 0;  // the display area's item number
  // Field numbers.
  int action = 0;
  // The field of each of the album's fields, in the order of kAlbumFields.
  std::array<int, std::size(kAlbumFields)> album{};
  int tape_number = 0;
  // The album's fields the user types after the tape number: the first, where an add and a
  // search go on, and the last, which a search shows with all between.
  int first_typed = 0;
  int last_typed = 0;
  int accept = 0;
};

struct UpdateForm {
  ScreenDef screen;
  UpdateFormNumbers numbers;
};

UpdateForm make_update_form(Catalogue& catalogue);

}  // namespace kv
