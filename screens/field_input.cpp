// Operating the fields of the screen on top: run_input, moving between fields, and the editors
// of the field kinds (menus, string and numeric entry, the pause prompt).
#include <algorithm>
#include <cctype>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "screens/forms.h"
#include "screens/help_viewer.h"
#include "screens/numeric_picture.h"
#include "screens/screen_drawing.h"
#include "screens/shown_screen.h"

namespace kv {

class FieldInput {
 public:
  using Exit = Forms::Exit;

  FieldInput(Forms& forms, ShownScreen& screen, ShownField& field)
      : forms_(forms),
        d_(forms.console().display()),
        s_(screen),
        f_(field),
        item_(screen.item(field.item)) {}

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
  static bool forward_key(int k) { return k == key::kEnter || k == key::kTab || k == key::kDown; }
  static bool backward_key(int k) { return k == key::kEsc || k == key::kShiftTab || k == key::kUp; }

  // ---- menus ----

  bool choice_blank(int c) const {
    const ShownChoice& ch = f_.choices[static_cast<size_t>(c)];
    for (int k = 0; k < ch.cols; ++k) {
      if (!Display::inside(ch.row, ch.col + k)) continue;
      uint8_t b = d_.at(ch.row, ch.col + k).ch;
      if (b != ' ' && b != 0) return false;
    }
    return true;
  }

  // The first non-blank character of a choice as it stands on the screen.
  uint8_t choice_initial(int c) const {
    const ShownChoice& ch = f_.choices[static_cast<size_t>(c)];
    for (int k = 0; k < ch.cols; ++k) {
      if (!Display::inside(ch.row, ch.col + k)) continue;
      uint8_t b = d_.at(ch.row, ch.col + k).ch;
      if (b != ' ' && b != 0) return b;
    }
    return 0;
  }

  std::string choice_text(int c) const {
    const Item& ci = s_.item(f_.choices[static_cast<size_t>(c)].item);
    std::string t = ci.text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }

  void toggle_highlight(int c) {
    const ShownChoice& ch = f_.choices[static_cast<size_t>(c)];
    for (int k = 0; k < ch.cols; ++k)
      if (Display::inside(ch.row, ch.col + k))
        d_.at(ch.row, ch.col + k).attr = swap_colours(d_.at(ch.row, ch.col + k).attr);
  }

  int start_choice() const {
    std::string value = item_.bound.text_value();
    while (!value.empty() && value.back() == ' ') value.pop_back();
    for (int c = 0; c < static_cast<int>(f_.choices.size()); ++c)
      if (choice_text(c) == value) return c;
    return 0;
  }

  int follow(int c, int ShownChoice::*link) const {
    for (size_t guard = 0; guard <= f_.choices.size(); ++guard) {
      int next = f_.choices[static_cast<size_t>(c)].*link;
      if (next < 0) break;
      c = next;
    }
    return c;
  }

  static bool letters_match(uint8_t a, uint8_t b) {
    auto up = [](uint8_t x) { return (x >= 'a' && x <= 'z') ? static_cast<uint8_t>(x - 32) : x; };
    return up(a) == up(b);
  }

  // Where a movement key takes the highlight from choice c; -1 when the key leaves the menu
  // (forward when `forward` is set) and -2 when the key moves nothing.
  int move(int c, int k, bool& forward) const {
    const int n = static_cast<int>(f_.choices.size());
    const ShownChoice& ch = f_.choices[static_cast<size_t>(c)];
    forward = false;
    switch (k) {
      case key::kUp:
        if (ch.up >= 0) return ch.up;
        if (item_.wrap) return follow(c, &ShownChoice::down);
        return -1;
      case key::kDown:
        if (ch.down >= 0) return ch.down;
        if (item_.wrap) return follow(c, &ShownChoice::up);
        forward = true;
        return -1;
      case key::kLeft:
        return ch.left >= 0 ? ch.left : follow(c, &ShownChoice::right);
      case key::kRight:
        return ch.right >= 0 ? ch.right : follow(c, &ShownChoice::left);
      case key::kTab:
        if (c + 1 < n) return c + 1;
        if (item_.wrap) return 0;
        forward = true;
        return -1;
      case key::kShiftTab:
        if (c > 0) return c - 1;
        if (item_.wrap) return n - 1;
        return -1;
      default:
        return -2;
    }
  }

  int search(int c, uint8_t ch) const {
    const int n = static_cast<int>(f_.choices.size());
    for (int step = 1; step <= n; ++step) {
      int candidate = (c + step) % n;
      if (letters_match(choice_initial(candidate), ch)) return candidate;
    }
    return -1;
  }

  Exit leave_menu(int c, Exit exit) {
    toggle_highlight(c);
    return exit;
  }

  // A movement key past an end without wrap: nothing is picked, but Down stores the highlighted
  // choice's text as it completes the menu.
  Exit leave_past_end(int c, int k, bool forward) {
    if (forward && k == key::kDown) item_.bound.assign_text(choice_text(c));
    return leave_menu(c, forward ? Exit::kForward : Exit::kBackward);
  }

  Exit menu() {
    forms_.picked_choice_ = 0;
    const int n = static_cast<int>(f_.choices.size());
    if (n == 0) return empty_menu();
    int c = start_choice();
    toggle_highlight(c);
    for (;;) {
      int k = forms_.read_key_for_field();
      if (forms_.is_alert(k)) return leave_menu(c, Exit::kAlert);
      if (k == key::kEnter) {
        item_.bound.assign_text(choice_text(c));
        forms_.picked_choice_ = c + 1;
        return leave_menu(c, Exit::kForward);
      }
      if (k == key::kEsc) return leave_menu(c, Exit::kBackward);
      int target = -2;
      int repeat_key = k;
      if (k == key::kHome) target = 0, repeat_key = key::kTab;
      if (k == key::kEnd) target = n - 1, repeat_key = key::kShiftTab;
      bool forward = false;
      if (target == -2) target = move(c, k, forward);
      if (target == -1) return leave_past_end(c, k, forward);
      if (target == -2 && key::is_character(k)) {
        target = search(c, key::char_of_key(k));
        if (target < 0) forms_.beep();
        if (target < 0 || target == c) continue;
      } else if (target == -2) {
        forms_.beep();
        continue;
      }
      // A choice whose cells are all blank is passed over by applying the same key again; when
      // that takes the key past an end, the menu is left from the choice still highlighted.
      for (int guard = 0; guard < n && choice_blank(target); ++guard) {
        int next = move(target, repeat_key, forward);
        if (next == -1) return leave_past_end(c, repeat_key, forward);
        if (next < 0) break;
        target = next;
      }
      toggle_highlight(c);
      c = target;
      toggle_highlight(c);
    }
  }

  Exit empty_menu() {
    for (;;) {
      int k = forms_.read_key_for_field();
      if (forms_.is_alert(k)) return Exit::kAlert;
      if (k == key::kEnter) return Exit::kForward;
      if (k == key::kEsc) return Exit::kBackward;
      forms_.beep();
    }
  }

  // ---- entry fields ----

  void show_cells(const std::string& cells, uint8_t attr) {
    for (int k = 0; k < f_.width; ++k)
      if (Display::inside(f_.row, f_.col + k))
        d_.at(f_.row, f_.col + k) = Cell{static_cast<uint8_t>(cells[static_cast<size_t>(k)]), attr};
  }

  // An empty required field: beep, blinking blocks until a key is typed, then the field again.
  void refuse_empty(const std::string& cells) {
    forms_.beep();
    show_cells(std::string(static_cast<size_t>(f_.width), '\xDB'), f_.colour | 0x80);
    CursorShape shape = d_.cursor_shape();
    d_.set_cursor_shape(CursorShape::kHidden);
    forms_.console().wait_for_key();
    d_.set_cursor_shape(shape);
    show_cells(cells, f_.colour);
  }

  void show_stored_value() {
    std::string cells = item_.picture.is_numeric()
                            ? format_number(item_.picture, item_.bound.number_value())
                            : item_.bound.text_value();
    cells.resize(static_cast<size_t>(f_.width), ' ');
    show_cells(cells, f_.colour);
  }

  Exit finish(Exit exit) {
    d_.set_cursor_shape(CursorShape::kHidden);
    if (exit == Exit::kAlert) show_stored_value();
    return exit;
  }

  void store_text(const std::string& buf) {
    std::string full = item_.bound.text_value();
    full.replace(0, buf.size(), buf);
    item_.bound.assign_text(full);
  }

  static bool all_blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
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
      d_.set_cursor_shape(forms_.insert_mode_ ? CursorShape::kInsert : CursorShape::kNormal);
      int k = forms_.read_key_for_field();
      if (forms_.is_alert(k)) return finish(Exit::kAlert);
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
      if (!edit_text_key(buf, pos, k)) forms_.beep();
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
    if (forms_.insert_mode_) {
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
        pos = static_cast<int>(buf.find_last_not_of(' ') + 1);  // npos + 1 is 0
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
        forms_.insert_mode_ = !forms_.insert_mode_;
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
      int k = forms_.read_key_for_field();
      if (forms_.is_alert(k)) return finish(Exit::kAlert);
      if (forward_key(k)) {
        if (item_.options.required && v == 0) {
          refuse_empty(cells);
          continue;
        }
        if (!storable(v)) {
          forms_.beep();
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
      if (!ok) forms_.beep();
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

  Exit pause() {
    const int len = static_cast<int>(item_.text.size());
    std::vector<Cell> saved;
    for (int k = 0; k < len; ++k)
      saved.push_back(Display::inside(f_.row, f_.col + k) ? d_.at(f_.row, f_.col + k) : Cell{});
    for (int k = 0; k < len; ++k)
      if (Display::inside(f_.row, f_.col + k))
        d_.at(f_.row, f_.col + k) =
            Cell{static_cast<uint8_t>(item_.text[static_cast<size_t>(k)]), f_.colour};
    d_.set_cursor_shape(CursorShape::kHidden);
    int k = forms_.read_key_for_field();
    for (int i = 0; i < len; ++i)
      if (Display::inside(f_.row, f_.col + i))
        d_.at(f_.row, f_.col + i) = saved[static_cast<size_t>(i)];
    if (forms_.is_alert(k)) return Exit::kAlert;
    return k == key::kEsc ? Exit::kBackward : Exit::kForward;
  }

  Forms& forms_;
  Display& d_;
  ShownScreen& s_;
  ShownField& f_;
  const Item& item_;
};

// ---- moving between fields ----

Forms::Exit Forms::operate_current_field(ShownScreen& s) {
  ShownField& f = s.fields[static_cast<size_t>(s.current)];
  f.operated = true;
  // The help topic is the current field's, also when the screen comes back on top after a
  // window over it was closed.
  field_became_current(s);
  last_field_row_ = f.row;
  last_field_col_ = f.col;
  last_field_width_ = f.width;
  return FieldInput(*this, s, f).operate();
}

bool Forms::step_back(ShownScreen& s) {
  for (int i = s.current - 1; i >= 0; --i) {
    if (s.fields[static_cast<size_t>(i)].operated) {
      s.current = i;
      return true;
    }
  }
  if (s.current == 0) return false;
  s.current = 0;
  return true;
}

void Forms::run_input() {
  ShownScreen* s = top();
  if (!s || s->fields.empty()) return;
  for (;;) {
    Exit exit = operate_current_field(*s);
    if (exit != Exit::kBackward) {
      completed_field_ = s->current + 1;
      if (s->current + 1 < static_cast<int>(s->fields.size())) ++s->current;
      field_became_current(*s);
      return;
    }
    if (step_back(*s)) {
      field_became_current(*s);
    } else {
      beep();
    }
  }
}

int Forms::read_key_for_field() {
  for (;;) {
    int k = console_.read_key();
    last_key_ = k;
    if (is_alert(k)) return k;
    bool help_key = k == key::kF1 || k == key::kShiftF1;
    bool has_topic = current_help_topic_.find_first_not_of(' ') != std::string::npos;
    if (help_key && has_topic) {
      show_help();
      continue;
    }
    return k;
  }
}

void Forms::show_help() {
  help_->show(console_, current_help_topic_);
}

}  // namespace kv
