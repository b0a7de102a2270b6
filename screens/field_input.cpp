// The editors of the field kinds: menus, string and numeric entry, and the pause prompt. Each
// runs until a key leaves its field, and uses no more of the forms layer than its FieldHost.
#include "screens/field_input.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/trim.h"
#include "screens/numeric_picture.h"
#include "screens/screen_drawing.h"

namespace kv {
namespace {

using Exit = FieldExit;

bool forward_key(int k) {
  return k == key::kEnter || k == key::kTab || k == key::kDown;
}
bool backward_key(int k) {
  return k == key::kEsc || k == key::kShiftTab || k == key::kUp;
}

bool all_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

bool letters_match(uint8_t a, uint8_t b) {
  auto up = [](uint8_t x) { return (x >= 'a' && x <= 'z') ? static_cast<uint8_t>(x - 32) : x; };
  return up(a) == up(b);
}

// The key that carries a menu's highlight on over blank choices: Home and End go on as Tab and
// Shift-Tab, every other key as itself.
int onward_key(int k) {
  if (k == key::kHome) return key::kTab;
  if (k == key::kEnd) return key::kShiftTab;
  return k;
}

// Where a key takes a menu's highlight: to a choice, out of the menu (past an end without wrap),
// or nowhere (the key moves nothing).
struct Step {
  enum class Kind : uint8_t { kToChoice, kOutOfMenu, kNowhere };
  Kind kind = Kind::kNowhere;
  int choice = 0;              // kToChoice
  Exit out = Exit::kBackward;  // kOutOfMenu

  static Step to(int choice) { return {Kind::kToChoice, choice, Exit::kBackward}; }
  static Step out_of_menu(Exit exit) { return {Kind::kOutOfMenu, 0, exit}; }
  static Step nowhere() { return {}; }
  bool moves() const { return kind == Kind::kToChoice; }
};

class FieldInput {
 public:
  FieldInput(FieldHost& host, Console& console, const ShownScreen& screen, const ShownField& field)
      : host_(host),
        console_(console),
        d_(console.display()),
        s_(screen),
        f_(field),
        item_(screen.item_at(field.item)) {}

  Exit operate() {
    switch (f_.kind) {
      case ItemKind::kMenuField:
        return menu();
      case ItemKind::kEntryField:
        return item_.picture.is_numeric() ? number() : text();
      default:
        return pause();
    }
  }

 private:
  // ---- menus ----

  int choice_count() const { return static_cast<int>(f_.choices.size()); }

  const ShownChoice& choice(int c) const {
    assert(c >= 0 && c < choice_count());
    return f_.choices[static_cast<size_t>(c)];
  }

  // The first non-blank character of a choice as it stands on the screen; 0 for a blank choice.
  uint8_t choice_initial(int c) const {
    const ShownChoice& ch = choice(c);
    for (char b : read_cells(d_, ch.row, ch.col, ch.cols))
      if (b != ' ' && b != '\0') return static_cast<uint8_t>(b);
    return 0;
  }

  bool choice_blank(int c) const { return choice_initial(c) == 0; }

  std::string choice_text(int c) const {
    return std::string(trim(s_.item_at(choice(c).item).text));
  }

  void toggle_highlight(int c) {
    const ShownChoice& ch = choice(c);
    d_.for_cells(ch.row, ch.col, ch.cols,
                 [](Cell& cell, int) { cell.attr = swap_colours(cell.attr); });
  }

  int start_choice() const {
    const std::string bound = item_.bound.text_value();
    const std::string_view value = trim(bound);
    for (int c = 0; c < choice_count(); ++c)
      if (choice_text(c) == value) return c;
    return 0;
  }

  // Where a movement key takes the highlight from choice c.
  Step move(int c, int k) const {
    const int n = choice_count();
    switch (k) {
      case key::kUp:
      case key::kDown:
      case key::kLeft:
      case key::kRight: {
        const int target = arrow_target(f_.choices, c, k, item_.wrap);
        if (target != ShownChoice::kNoNeighbour) return Step::to(target);
        return Step::out_of_menu(k == key::kUp ? Exit::kBackward : Exit::kForward);
      }
      case key::kTab:
        if (c + 1 < n) return Step::to(c + 1);
        return item_.wrap ? Step::to(0) : Step::out_of_menu(Exit::kForward);
      case key::kShiftTab:
        if (c > 0) return Step::to(c - 1);
        return item_.wrap ? Step::to(n - 1) : Step::out_of_menu(Exit::kBackward);
      default:
        return Step::nowhere();
    }
  }

  // The next choice after c, round the menu, whose initial is the typed character.
  Step search(int c, uint8_t typed) const {
    const int n = choice_count();
    for (int step = 1; step <= n; ++step) {
      const int candidate = (c + step) % n;
      if (letters_match(choice_initial(candidate), typed)) return Step::to(candidate);
    }
    return Step::nowhere();
  }

  // Home and End go to the ends of the menu, a character to the next choice it begins, the
  // movement keys as move() says.
  Step step_for_key(int c, int k) const {
    if (k == key::kHome) return Step::to(0);
    if (k == key::kEnd) return Step::to(choice_count() - 1);
    const Step step = move(c, k);
    if (step.kind == Step::Kind::kNowhere && key::is_character(k))
      return search(c, key::char_of_key(k));
    return step;
  }

  // A choice whose cells are all blank is passed over by applying the key `k` again; that may
  // take the key past an end.
  Step past_blank_choices(int target, int k) const {
    for (int guard = 0; guard < choice_count() && choice_blank(target); ++guard) {
      const Step next = move(target, k);
      if (next.kind == Step::Kind::kNowhere) break;
      if (!next.moves()) return next;
      target = next.choice;
    }
    return Step::to(target);
  }

  Exit leave_menu(int c, Exit exit) {
    toggle_highlight(c);
    return exit;
  }

  Exit pick(int c) {
    item_.bound.assign_text(choice_text(c));
    host_.set_picked_choice(c + 1);
    return leave_menu(c, Exit::kForward);
  }

  // A movement key past an end without wrap: nothing is picked, but Down stores the highlighted
  // choice's text as it completes the menu.
  Exit leave_past_end(int c, int k, Exit out) {
    if (out == Exit::kForward && k == key::kDown) item_.bound.assign_text(choice_text(c));
    return leave_menu(c, out);
  }

  Exit menu() {
    host_.set_picked_choice(0);
    if (choice_count() == 0) return empty_menu();
    int c = start_choice();
    toggle_highlight(c);
    for (;;) {
      const int k = host_.read_key();
      if (host_.is_alert(k)) return leave_menu(c, Exit::kAlert);
      if (k == key::kEnter) return pick(c);
      if (k == key::kEsc) return leave_menu(c, Exit::kBackward);
      Step step = step_for_key(c, k);
      if (step.kind == Step::Kind::kNowhere) {
        console_.beep();
        continue;
      }
      // Past the blank choices the menu may be left from the choice still highlighted.
      const int onward = onward_key(k);
      if (step.moves()) step = past_blank_choices(step.choice, onward);
      if (!step.moves()) return leave_past_end(c, onward, step.out);
      toggle_highlight(c);
      c = step.choice;
      toggle_highlight(c);
    }
  }

  Exit empty_menu() {
    for (;;) {
      const int k = host_.read_key();
      if (host_.is_alert(k)) return Exit::kAlert;
      if (k == key::kEnter) return Exit::kForward;
      if (k == key::kEsc) return Exit::kBackward;
      console_.beep();
    }
  }

  // ---- entry fields ----

  void show_cells(std::string_view cells, uint8_t attr) {
    assert(static_cast<int>(cells.size()) >= f_.width);
    write_cells(d_, f_.row, f_.col, cells.substr(0, static_cast<size_t>(f_.width)), attr);
  }

  // An empty required field: beep, blinking blocks until a key is typed, then the field again.
  void refuse_empty(const std::string& cells) {
    console_.beep();
    show_cells(std::string(static_cast<size_t>(f_.width), static_cast<char>(glyph::kBlock)),
               f_.colour | 0x80);
    const CursorShape shape = d_.cursor_shape();
    d_.set_cursor_shape(CursorShape::kHidden);
    console_.wait_for_key();
    d_.set_cursor_shape(shape);
    show_cells(cells, f_.colour);
  }

  Exit finish(Exit exit) {
    d_.set_cursor_shape(CursorShape::kHidden);
    if (exit == Exit::kAlert) show_cells(value_cells(item_, f_.width), f_.colour);
    return exit;
  }

  void store_text(const std::string& buf) {
    std::string full = item_.bound.text_value();
    full.replace(0, buf.size(), buf);
    item_.bound.assign_text(full);
  }

  Exit text() {
    const int W = f_.width;
    std::string buf = item_.bound.text_value();
    buf.resize(static_cast<size_t>(W), ' ');
    if (item_.options.upper_case)
      for (char& c : buf) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)) & 0xFF);
    int pos = 0;
    for (;;) {
      show_cells(buf, f_.colour);
      d_.set_cursor(f_.row, f_.col + std::min(pos, W - 1));
      d_.set_cursor_shape(host_.insert_mode() ? CursorShape::kInsert : CursorShape::kNormal);
      const int k = host_.read_key();
      if (host_.is_alert(k)) return finish(Exit::kAlert);
      if (forward_key(k)) {
        if (item_.options.required && all_blank(buf)) {
          refuse_empty(buf);
          continue;
        }
        store_text(buf);
        return finish(Exit::kForward);
      }
      if (backward_key(k)) {
        store_text(buf);
        return finish(Exit::kBackward);
      }
      if (!edit_text_key(buf, pos, k)) console_.beep();
    }
  }

  bool type_char(std::string& buf, int& pos, unsigned char ch) {
    // The glyphs of the control bytes (♀ ◙ ♪ ←, ...) would reach the printer from a name as form
    // feeds, line ends and escapes: a text field never takes them.
    if (cp437::is_control(ch)) return false;
    const int W = static_cast<int>(buf.size());
    if (item_.options.upper_case && ch >= 'a' && ch <= 'z')
      ch = static_cast<unsigned char>(ch - 32);
    if (pos >= W) return false;
    if (host_.insert_mode()) {
      if (buf.back() != ' ') return false;  // inserting would push a character out of the field
      buf.insert(buf.begin() + pos, static_cast<char>(ch));
      buf.pop_back();
    } else {
      buf[static_cast<size_t>(pos)] = static_cast<char>(ch);
    }
    ++pos;
    return true;
  }

  bool edit_text_key(std::string& buf, int& pos, int k) {
    const int W = static_cast<int>(buf.size());
    switch (k) {
      case key::kLeft:
        if (pos == 0) return false;
        --pos;
        return true;
      case key::kRight:
        if (pos >= W - 1) return false;
        ++pos;
        return true;
      case key::kHome:
        pos = 0;
        return true;
      case key::kEnd:
        pos = static_cast<int>(trim(buf).size());
        pos = std::min(pos, W - 1);
        return true;
      case key::kBackspace:
        if (pos == 0) return false;
        buf.erase(static_cast<size_t>(--pos), 1);
        buf.push_back(' ');
        return true;
      case key::kDelete:
        if (pos >= W) return false;
        buf.erase(static_cast<size_t>(pos), 1);
        buf.push_back(' ');
        return true;
      case key::ctrl('Y'):
        buf.assign(static_cast<size_t>(W), ' ');
        pos = 0;
        return true;
      case key::kInsert:
        host_.toggle_insert_mode();
        return true;
      default:
        if (key::is_character(k)) return type_char(buf, pos, key::char_of_key(k));
        return false;
    }
  }

  // The value the field shows: the picture has no sign position, so a negative number is shown,
  // and edited, as its magnitude. What the field shows is what it stores and looks up.
  long shown_value() const {
    long v = item_.bound.number_value();
    return v < 0 ? -v : v;
  }

  // A value the variable can hold; the magnitude of its lowest value cannot be.
  bool storable(long v) const {
    return v >= item_.bound.min_value() && v <= item_.bound.max_value();
  }

  Exit number() {
    long v = shown_value();
    bool insert = item_.options.insert_entry;
    bool fresh = true;  // outside insert mode the first digit typed replaces the value
    for (;;) {
      std::string cells = format_number(item_.picture, v);
      show_cells(cells, f_.colour);
      d_.set_cursor(f_.row, f_.col + f_.width - 1);
      d_.set_cursor_shape(insert ? CursorShape::kInsert : CursorShape::kNormal);
      const int k = host_.read_key();
      if (host_.is_alert(k)) return finish(Exit::kAlert);
      if (forward_key(k)) {
        if (item_.options.required && v == 0) {
          refuse_empty(cells);
          continue;
        }
        if (!storable(v)) {
          console_.beep();
          continue;
        }
        item_.bound.assign_number(v);
        return finish(Exit::kForward);
      }
      if (backward_key(k)) {
        if (storable(v)) item_.bound.assign_number(v);
        return finish(Exit::kBackward);
      }
      bool ok = true;
      if (k >= '0' && k <= '9') {
        ok = type_digit(v, fresh && !insert ? 0 : v, k - '0');
      } else if (k == key::kBackspace) {
        v /= 10;
      } else if (k == key::kDelete || k == key::ctrl('Y')) {
        v = 0;
      } else if (k == key::kInsert) {
        insert = !insert;  // a change of mode, not of the value: the first digit still replaces
        continue;
      } else {
        ok = false;
      }
      if (ok) fresh = false;
      if (!ok) console_.beep();
    }
  }

  // Calculator entry: the digits move one place left and the new one takes the rightmost place,
  // unless the field's leftmost cell already holds a digit or the variable cannot hold the value.
  bool type_digit(long& v, long base, int digit) const {
    std::string cells = format_number(item_.picture, base);
    if (std::isdigit(static_cast<unsigned char>(cells[0]))) return false;
    long next = base * 10 + digit;
    if (digit_count(next) > item_.picture.int_digits) return false;
    if (!storable(next)) return false;
    v = next;
    return true;
  }

  // ---- the pause prompt ----

  // The prompt stands in its cells while a key is read, then what they held comes back.
  Exit pause() {
    const int len = static_cast<int>(item_.text.size());
    std::vector<Cell> saved(static_cast<size_t>(len));
    d_.for_cells(f_.row, f_.col, len,
                 [&](const Cell& cell, int k) { saved[static_cast<size_t>(k)] = cell; });
    write_cells(d_, f_.row, f_.col, item_.text, f_.colour);
    d_.set_cursor_shape(CursorShape::kHidden);
    const int k = host_.read_key();
    d_.for_cells(f_.row, f_.col, len,
                 [&](Cell& cell, int i) { cell = saved[static_cast<size_t>(i)]; });
    if (host_.is_alert(k)) return Exit::kAlert;
    return k == key::kEsc ? Exit::kBackward : Exit::kForward;
  }

  FieldHost& host_;
  Console& console_;
  Display& d_;
  const ShownScreen& s_;
  const ShownField& f_;
  const Item& item_;
};

}  // namespace

FieldExit operate_field(FieldHost& host, Console& console, const ShownScreen& screen,
                        const ShownField& field) {
  return FieldInput(host, console, screen, field).operate();
}

}  // namespace kv
