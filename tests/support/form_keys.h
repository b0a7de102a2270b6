// Test support: the keys a user types on the album update form, from the form's own fields
// (make_update_form), so that a field added to the form takes its place in every key path.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "form/update_form.h"
#include "platform/file_io.h"
#include "tests/support/error_doubles.h"

namespace kv::testing {

// The keys typed in one of the album's fields on the form before the Enter that leaves it.
struct FieldKeys {
  std::string_view field;  // its name in kAlbumFields
  std::string keys;        // as the key script writes them: typed("abba"), "Ctrl-Y", "Left"
};

// A text typed, as the key script writes it (a text without a double quote).
inline std::string typed(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The keys that go through the album's fields after the Tape Number, first to last, each ended
// with Enter: a field named is given its keys first, one not named is passed as it stands (a
// blank menu then takes its first choice). They end on the prompt "Press Ctrl-Enter to Accept".
inline std::string form_entry_keys(std::initializer_list<FieldKeys> keys = {}) {
  UnexpectedStop stop;
  UnexpectedDeviceFault device;
  Catalogue catalogue(system_file_io(), ".", stop, device);
  const UpdateForm form = make_update_form(catalogue);
  std::string script;
  size_t used = 0;
  for (size_t i = 0; i < std::size(kAlbumFields); ++i) {
    const int field = form.numbers.album[i];
    if (field < form.numbers.first_typed || field > form.numbers.last_typed) continue;
    if (!script.empty()) script += ' ';
    for (const FieldKeys& k : keys) {
      if (k.field != kAlbumFields[i].name) continue;
      script += k.keys + ' ';
      ++used;
    }
    script += "Enter";
  }
  if (used != keys.size()) throw std::invalid_argument("keys for a field the form has not");
  return script;
}

// The keys that add an album from the action menu standing on ADD: ADD picked, the fields gone
// through as form_entry_keys says, and Ctrl-Enter on the prompt.
inline std::string add_album_keys(std::initializer_list<FieldKeys> keys = {}) {
  return "Enter " + form_entry_keys(keys) + " Ctrl-Enter";
}

}  // namespace kv::testing
