// PROCESS_SCRN: the album update form's procedure. Adds, changes, browses and deletes albums
// until the user leaves with Ctrl-Esc.
#pragma once

#include "data/record_access.h"
#include "form/update_form.h"
#include "screens/forms_layer.h"

namespace kv {

struct UpdateFormContext {
  Forms& forms;
  Catalogue& catalogue;
  const UpdateForm& UPDATE_FORM;  // made by make_update_form() for this catalogue
};

void PROCESS_SCRN(UpdateFormContext& context);

}  // namespace kv
