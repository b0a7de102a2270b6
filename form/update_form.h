// UPDATE_FORM: the album update form, bound to the album record buffer and ACTION.
#pragma once

#include "data/record_access.h"
#include "screens/screen_def.h"

namespace kv {

// The item and field numbers PROCESS_SCRN refers to, as the form's builder gave them.
struct UpdateFormNumbers {
  int MESSAGE_LINE = 0;  // the display area's item number
  // Field numbers.
  int action = 0;
  int tape_number = 0;
  int group_name = 0;  // the first of the album's fields after the tape number ...
  int reorder = 0;     // ... and the last
  int accept = 0;
};

struct UpdateForm {
  ScreenDef screen;
  UpdateFormNumbers numbers;
};

UpdateForm make_update_form(Catalogue& catalogue);

}  // namespace kv
