// UPDATE_FORM: the album update form, bound to the album record buffer and ACTION.
#pragma once

#include "data/record_access.h"
#include "screens/screen_def.h"

namespace kv {

// Item numbers and field numbers that PROCESS_SCRN refers to.
constexpr int MESSAGE_LINE = 30;
namespace form_field {
constexpr int kAction = 1;
constexpr int kTapeNumber = 2;
constexpr int kGroupName = 3;
constexpr int kReorder = 7;
constexpr int kAccept = 8;
}  // namespace form_field

ScreenDef make_update_form(Catalogue& catalogue);

}  // namespace kv
