// The editors of the field kinds (menus, string and numeric entry, the pause prompt), and the
// little they may ask of the forms layer while one of them has the keyboard.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "screens/shown_screen.h"

namespace kv {

// How a key left a field: on to the next one, back to the one before, or by an alert key.
enum class FieldExit : uint8_t { kForward, kBackward, kAlert };

// What an editor may use of the forms layer: the keys for its field (the help key is served on
// the way), the alert keys, the string editor's insert mode (one for the whole run) and the
// choice a menu was completed with.
class FieldHost {
 public:
  virtual int read_key() = 0;
  virtual bool is_alert(int key) const = 0;
  virtual bool insert_mode() const = 0;
  virtual void toggle_insert_mode() = 0;
  virtual void set_picked_choice(int choice) = 0;  // counted from 1; 0 when none was picked

 protected:
  ~FieldHost() = default;
};

// Lets the user operate `field` of `screen`, drawn on the console's display, until a key leaves
// it; on completion the field's bound variable holds what the user entered.
FieldExit operate_field(FieldHost& host, Console& console, const ShownScreen& screen,
                        const ShownField& field);

}  // namespace kv
