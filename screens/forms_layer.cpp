/*
 * Runs the stack of open screens. Each shown screen is drawn and pushed, and a window keeps the
 * cells it covers so that closing it puts them back. Input goes to the screen on top, one
 * completed field per run_input() call, through an EditorHost that gives the field editors a
 * narrow view of this class. Operating a field also records its place, which positions the next
 * window, and its help topic, which the help key looks up. Screens carry the procedure depth they
 * were opened at, and ProcedureScope closes them by it.
 */
#include "screens/forms_layer.h"

#include <algorithm>
#include <cctype>

#include "platform/keys.h"
#include "screens/field_input.h"
#include "screens/help_viewer.h"
#include "screens/screen_drawing.h"
#include "screens/shown_screen.h"

namespace kv {

// The forms layer as the field editors see it.
class Forms::EditorHost final : public FieldHost {
 public:
  explicit EditorHost(Forms& forms) : forms_(forms) {}

  int read_key() override { return forms_.read_key_for_field(); }
  bool is_alert(int key) const override { return forms_.is_alert(key); }
  bool insert_mode() const override { return forms_.insert_mode_; }
  void toggle_insert_mode() override { forms_.insert_mode_ = !forms_.insert_mode_; }
  void set_picked_choice(int choice) override { forms_.picked_choice_ = choice; }

 private:
  Forms& forms_;
};

Forms::Forms(Console& console) : console_(console), help_(std::make_unique<HelpViewer>()) {}
// Defined here, where ShownScreen and HelpViewer are complete types: the header only declares
// them, and the unique_ptr members need the full types to delete them.
Forms::~Forms() = default;

int Forms::open_screens() const {
  return static_cast<int>(stack_.size());
}

ShownScreen* Forms::top() {
  return stack_.empty() ? nullptr : stack_.back().get();
}
const ShownScreen* Forms::top() const {
  return stack_.empty() ? nullptr : stack_.back().get();
}

// Needs a non-empty stack. The covered cells were saved as they stood when the window opened, so
// windows must close top first; a full screen restores nothing.
void Forms::close_top() {
  ShownScreen& s = *stack_.back();
  if (s.window) {
    Display& d = console_.display();
    for (int r = 0; r < s.height; ++r)
      for (int c = 0; c < s.width; ++c)
        d.at(s.top + r, s.left + c) = s.covered[static_cast<size_t>(r * s.width + c)];
  }
  stack_.pop_back();
}

void Forms::close_screens_of(int owner) {
  while (!stack_.empty() && stack_.back()->owner >= owner) close_top();
}

// Tries below the field, then above it, then the middle; sideways, right of the field, then ending
// in the field's first column, then the middle. On 25 rows, a 10-row window for a field in row 20
// does not fit in the 5 rows below but does in the 19 above, so top = 20 - 10 = 10 and it ends in
// row 19.
void Forms::place_window(ShownScreen& s, const ScreenDef& screen) const {
  const int H = std::clamp(screen.window_height, 1, Display::kRows);
  const int W = std::clamp(screen.window_width, 1, Display::kCols);
  const int y = last_field_row_;
  const int x = std::clamp(last_field_col_, 1, Display::kCols);
  const int w = last_field_width_;
  if (H <= Display::kRows - y) {
    s.top = y + 1;
  } else if (H <= y - 1) {
    s.top = y - H;
  } else {
    s.top = (Display::kRows - H) / 2 + 1;
  }
  if (W <= Display::kCols + 1 - x - w) {
    s.left = x + w;
  } else if (W <= x) {
    s.left = x - W + 1;
  } else {
    s.left = (Display::kCols - W) / 2 + 1;
  }
  s.height = H;
  s.width = W;
}

void Forms::show_screen(const ScreenDef& screen) {
  Display& d = console_.display();
  auto shown = std::make_unique<ShownScreen>();
  shown->def = &screen;
  shown->owner = procedure_depth_;
  // A full screen closes every open one, whichever procedure opened it; a window leaves them open
  // beneath it.
  if (screen.full_screen()) {
    while (!stack_.empty()) close_top();
  } else {
    shown->window = true;
    place_window(*shown, screen);
  }
  ShownScreen& s = *shown;
  Item header;
  header.colour = screen.base_colour;
  header.mods = screen.mods;
  const uint8_t base = resolve_colour(header, d.at(s.top, s.left).attr);
  if (s.window) s.covered.reserve(static_cast<size_t>(s.height * s.width));
  for (int r = 0; r < s.height; ++r) {
    for (int c = 0; c < s.width; ++c) {
      Cell& cell = d.at(s.top + r, s.left + c);
      // Saved before the cell is overwritten, and row by row, the order in which close_top()
      // indexes them.
      if (s.window) s.covered.push_back(cell);
      cell = Cell{' ', base};
    }
  }
  if (screen.border <= 15) d.set_border(screen.border);
  d.set_cursor_shape(CursorShape::kHidden);
  draw_screen(d, s);
  s.current = 0;
  stack_.push_back(std::move(shown));
  field_became_current(*stack_.back());
}

// Picks the help topic: the field's own, else the screen's, else the default; an empty topic
// counts as blank. Cutting to 8 characters and upper-casing match the names parse_help_file()
// stores.
void Forms::field_became_current(ShownScreen& s) {
  std::string topic;
  if (!s.fields.empty()) topic = s.item_at(s.fields[s.current].item).help_topic;
  if (std::all_of(topic.begin(), topic.end(), [](char c) { return c == ' '; }))
    topic = s.def->help_topic;
  if (std::all_of(topic.begin(), topic.end(), [](char c) { return c == ' '; }))
    topic = default_help_topic_;
  topic.resize(std::min<size_t>(topic.size(), 8));
  for (char& c : topic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  current_help_topic_ = topic;
}

// ---- operating the fields of the screen on top ----

FieldExit Forms::operate_current_field(ShownScreen& s) {
  ShownField& f = s.fields[static_cast<size_t>(s.current)];
  f.operated = true;
  // The help topic is the current field's, also when the screen comes back on top after a
  // window over it was closed.
  field_became_current(s);
  last_field_row_ = f.row;
  last_field_col_ = f.col;
  last_field_width_ = f.width;
  EditorHost host(*this);
  return operate_field(host, console_, s, f);
}

// Goes to the nearest earlier field that has been operated, or to the first if none has. With
// fields 1 and 3 operated and field 5 current, it goes to 3. The result is false only when the
// first field is already current.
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
    FieldExit exit = operate_current_field(*s);
    // An alert key completes the field just as a forward exit does. Completing field 3 of 5 sets
    // completed_field_ to 3 and makes field 4 current; on the last field the current one stays.
    if (exit != FieldExit::kBackward) {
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
    // Alert keys are tested first, so F1 registered as one reaches the editor instead of opening
    // help. Without a topic the help key is passed on too.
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

void Forms::show_in_area(const ScreenDef& screen, int area_item, std::string_view text) {
  ShownScreen* s = top();
  if (!s || s->def != &screen || area_item < 1 || area_item > static_cast<int>(screen.items.size()))
    return;
  const Item& area = screen.numbered(area_item);
  if (area.kind != ItemKind::kDisplayArea) return;
  // Cut or padded to the full width, so a shorter text leaves nothing of the one before.
  std::string cells(text.substr(0, static_cast<size_t>(area.width)));
  cells.resize(static_cast<size_t>(area.width), ' ');
  write_cells(console_.display(), s->abs_row(area.row), s->abs_col(area.col), cells,
              s->colours[static_cast<size_t>(area_item - 1)]);
}

std::string Forms::area_text(const ScreenDef& screen, int area_item) const {
  const ShownScreen* s = top();
  if (!s || s->def != &screen) return {};
  const Item& area = screen.numbered(area_item);
  return read_cells(console_.display(), s->abs_row(area.row), s->abs_col(area.col), area.width);
}

void Forms::select_field(int number) {
  ShownScreen* s = top();
  if (!s || s->fields.empty()) return;
  // Numbers out of range go to the nearest field: 0 selects the first, 9 of 5 the fifth.
  s->current = std::clamp(number, 1, static_cast<int>(s->fields.size())) - 1;
  field_became_current(*s);
}

void Forms::select_current_field() {
  select_field(completed_field_);
}

void Forms::for_fields(int first, int last, bool erase) {
  ShownScreen* s = top();
  if (!s) return;
  if (first > last) std::swap(first, last);
  // A range wholly outside the fields ends up empty: 7 to 9 of 5 fields becomes 7 to 5, and the
  // loop does not run.
  first = std::max(first, 1);
  last = std::min(last, static_cast<int>(s->fields.size()));
  Display& d = console_.display();
  for (int n = first; n <= last; ++n) {
    const ShownField& f = s->fields[static_cast<size_t>(n - 1)];
    const Item& item = s->item_at(f.item);
    if (f.kind == ItemKind::kPauseField) continue;
    if (erase) {
      item.bound.clear();
      write_cells(d, f.row, f.col, std::string(static_cast<size_t>(f.width), ' '), f.colour);
      continue;
    }
    write_cells(d, f.row, f.col, value_cells(item, f.width), f.colour);
    // The choices get back their own colours and characters; packed texts have only their colour
    // renewed, and transparent characters leave the cell's character alone.
    if (f.kind == ItemKind::kMenuField) {
      for (const ShownChoice& c : f.choices) {
        const Item& ci = s->item_at(c.item);
        const uint8_t attr = s->colours[static_cast<size_t>(c.item)];
        d.for_cells(c.row, c.col, c.cols, [&](Cell& cell, int k) {
          cell.attr = attr;
          if (!ci.packed && k < static_cast<int>(ci.text.size()) &&
              ci.text[static_cast<size_t>(k)] != glyph::kTransparent)
            cell.ch = static_cast<uint8_t>(ci.text[static_cast<size_t>(k)]);
        });
      }
    }
  }
}

void Forms::display_fields() {
  for_fields(1, 1 << 20, false);
}
void Forms::display_fields(int number) {
  for_fields(number, number, false);
}
void Forms::display_fields(int first, int last) {
  for_fields(first, last, false);
}
void Forms::erase_fields() {
  for_fields(1, 1 << 20, true);
}
void Forms::erase_fields(int number) {
  for_fields(number, number, true);
}
void Forms::erase_fields(int first, int last) {
  for_fields(first, last, true);
}

void Forms::add_alert_key(int code) {
  if (alert_count_ >= kAlertSlots) return;
  alert_keys_[alert_count_++] = AlertRange{code, code};
}

bool Forms::is_alert(int code) const {
  for (int i = 0; i < alert_count_; ++i)
    if (code >= alert_keys_[i].low && code <= alert_keys_[i].high) return true;
  return false;
}

void Forms::set_help_file(std::string name) {
  // Only the file's own name carries an extension; a dot in a directory's name does not count.
  const size_t slash = name.rfind('/');
  // For "docs.v2/guide" the own name starts at 8 and has no dot, so the result is
  // "docs.v2/guide.HLP".
  const size_t own_name = slash == std::string::npos ? 0 : slash + 1;
  if (name.find('.', own_name) == std::string::npos) name += ".HLP";
  help_file_ = std::move(name);
  help_->file_named(help_file_);
}

void Forms::beep() {
  console_.beep();
}

// The new depth is both this scope's owner number and the one show_screen() stamps on its screens.
// Scopes must end in reverse order of creation for the two to agree.
Forms::ProcedureScope::ProcedureScope(Forms& forms)
    : forms_(forms), owner_(++forms.procedure_depth_) {}

Forms::ProcedureScope::~ProcedureScope() {
  forms_.close_screens_of(owner_);
  --forms_.procedure_depth_;
}

}  // namespace kv
