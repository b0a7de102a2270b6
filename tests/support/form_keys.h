// Test support: the keys a user types on the album update form, from the form's own fields
// (make_update_form), so that a field added to the form takes its place in every key path.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "form/update_form.h"
#include "platform/file_io.h"
#include "tests/support/csv_rows.h"
#include "tests/support/error_doubles.h"

namespace kv::testing {

// The keys that fill in the album's fields after the Tape Number, first to last, from the values
// named (as typed: "abba", "1992"), each ended with Enter; a field not named is passed with Enter
// as it stands. A menu's value is its choice, typed to reach it. They end on the prompt "Press
// Ctrl-Enter to Accept". The fields are taken to be blank, as after ADD on a cleared form.
inline std::string form_entry_keys(std::initializer_list<FieldValue> typed = {}) {
  UnexpectedStop stop;
  UnexpectedDeviceFault device;
  Catalogue catalogue(system_file_io(), ".", stop, device);
  const UpdateForm form = make_update_form(catalogue);
  for (const FieldValue& t : typed) {
    bool typed_field = false;
    for (size_t i = 1; i < std::size(kAlbumFields); ++i)
      typed_field |= t.field == kAlbumFields[i].name;
    if (!typed_field) throw std::invalid_argument("no typed album field " + std::string(t.field));
  }
  std::string keys;
  for (size_t i = 0; i < std::size(kAlbumFields); ++i) {
    const int field = form.numbers.album[i];
    if (field < form.numbers.first_typed || field > form.numbers.last_typed) continue;
    if (!keys.empty()) keys += ' ';
    for (const FieldValue& t : typed) {
      if (t.field == kAlbumFields[i].name) keys += "\"" + t.cell + "\" ";
    }
    keys += "Enter";
  }
  return keys;
}

// The keys that add an album from the action menu standing on ADD: ADD picked, the fields filled
// in as form_entry_keys says, and Ctrl-Enter on the prompt.
inline std::string add_album_keys(std::initializer_list<FieldValue> typed = {}) {
  return "Enter " + form_entry_keys(typed) + " Ctrl-Enter";
}

}  // namespace kv::testing
