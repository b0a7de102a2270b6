/*
 * Builds the items a screen is made of and moves values between fields and the program's
 * variables. The item functions return an Item by value, the modifier functions take one and
 * return it changed, and ScreenBuilder::add() stores the result and tells its numbers. A Binding
 * refers to a variable or to nothing; its methods choose by the variable's type, so text and
 * numbers convert into each other, while an unbound one reads as empty or 0 and ignores writes.
 */
#include "screens/screen_def.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace kv {

namespace {

// Joins several lambdas into one visitor, so std::visit picks the one whose parameter fits the
// variable's type.
template <typename... Visit>
struct Overloaded : Visit... {
  using Visit::operator()...;
};
template <typename... Visit>
Overloaded(Visit...) -> Overloaded<Visit...>;

// A text read as a number: blanks before it passed over, 0 when it holds no number.
long read_number(std::string_view s) {
  // from_chars does not pass over blanks itself. It stops at the first character that is no digit,
  // so "  42X" gives 42, and it leaves v at 0 for a number too large for a long.
  const size_t start = s.find_first_not_of(' ');
  long v = 0;
  if (start != std::string_view::npos) std::from_chars(s.data() + start, s.data() + s.size(), v);
  return v;
}

Item base_item(ItemKind kind, int row, int col, uint8_t colour) {
  Item item;
  item.kind = kind;
  item.row = row;
  item.col = col;
  item.colour = colour;
  return item;
}

Item field_item(ItemKind kind, int row, int col, uint8_t colour, Binding bound, Picture picture,
                std::string help_topic) {
  Item item = base_item(kind, row, col, colour);
  item.bound = bound;
  item.picture = picture;
  item.help_topic = std::move(help_topic);
  return item;
}

// The member pointer names the flag to set and the other flags are kept, so calls can be nested:
// blinking(intense(item)) sets both.
Item with_modifier(Item item, bool Modifiers::*modifier) {
  item.mods.*modifier = true;
  return item;
}

}  // namespace

int Binding::text_length() const {
  const auto* text = std::get_if<std::span<char>>(&variable);
  return text ? static_cast<int>(text->size()) : 0;
}

// A text comes back at its full length, trailing blanks included.
std::string Binding::text_value() const {
  return std::visit(Overloaded{[](std::monostate) { return std::string(); },
                               [](std::span<char> t) { return std::string(t.data(), t.size()); },
                               [this](auto*) { return std::to_string(number_value()); }},
                    variable);
}

long Binding::number_value() const {
  return std::visit(Overloaded{[](std::monostate) { return 0L; },
                               [](std::span<char> t) {
                                 return read_number(std::string_view(t.data(), t.size()));
                               },
                               [](auto* n) { return static_cast<long>(*n); }},
                    variable);
}

void Binding::assign_text(std::string_view s) const {
  std::visit(Overloaded{[](std::monostate) {},
                        [s](std::span<char> t) {
                          // The fill keeps a short text from leaving old characters behind: in 5
                          // characters, "ABC" is stored as "ABC  " and "ABCDEF" as "ABCDE". As it
                          // comes before the copy, s must not be a view of the bound text.
                          std::fill(t.begin(), t.end(), ' ');
                          std::copy_n(s.begin(), std::min(s.size(), t.size()), t.begin());
                        },
                        // A text that is no number converts to 0, as the menus store their
                        // choice texts.
                        [this, s](auto*) {
                          // Clamped before the narrowing cast in assign_number(): "40000" for an
                          // int16_t is stored as 32767.
                          assign_number(std::clamp(read_number(s), min_value(), max_value()));
                        }},
             variable);
}

// The casts do not check the range, so a caller must bring v within min_value() and max_value()
// first.
void Binding::assign_number(long v) const {
  std::visit(Overloaded{[](std::monostate) {},
                        [this, v](std::span<char>) { assign_text(std::to_string(v)); },
                        [v](int16_t* n) { *n = static_cast<int16_t>(v); },
                        [v](int32_t* n) { *n = static_cast<int32_t>(v); }},
             variable);
}

void Binding::clear() const {
  if (is_text()) {
    assign_text({});
  } else {
    assign_number(0);
  }
}

// Everything but an int16_t gets the 32-bit limits, a text or an unbound field too.
long Binding::min_value() const {
  return std::holds_alternative<int16_t*>(variable) ? std::numeric_limits<int16_t>::min()
                                                    : std::numeric_limits<int32_t>::min();
}

long Binding::max_value() const {
  return std::holds_alternative<int16_t*>(variable) ? std::numeric_limits<int16_t>::max()
                                                    : std::numeric_limits<int32_t>::max();
}

std::string rep(unsigned char byte, int count) {
  return std::string(static_cast<size_t>(count), static_cast<char>(byte));
}

// Makes two bytes, the mark and the count, so the count must fit in one byte.
std::string skip(int cells) {
  std::string s(1, glyph::kSkip);
  s += static_cast<char>(cells);
  return s;
}

Item text_item(int row, int col, uint8_t colour, std::string bytes) {
  Item item = base_item(ItemKind::kTextItem, row, col, colour);
  item.text = std::move(bytes);
  return item;
}

// For a menu choice, the flag keeps Forms::for_fields() from copying these bytes into cells as
// plain characters.
Item packed_item(int row, int col, uint8_t colour, std::string bytes) {
  Item item = text_item(row, col, colour, std::move(bytes));
  item.packed = true;
  return item;
}

Item display_area(int row, int col, uint8_t colour, int width) {
  Item item = base_item(ItemKind::kDisplayArea, row, col, colour);
  item.width = width;
  return item;
}

Item repeat_spec(int row, int col, int rows_count, int cols_count, int row_step, int col_step) {
  Item item = base_item(ItemKind::kRepeatSpec, row, col, 0);
  item.rows_count = rows_count;
  item.cols_count = cols_count;
  item.row_step = row_step;
  item.col_step = col_step;
  return item;
}

Item colour_area(int row, int col, uint8_t colour, int height, int width) {
  Item item = base_item(ItemKind::kColourArea, row, col, colour);
  item.height = height;
  item.width = width;
  return item;
}

Item entry_field(int row, int col, uint8_t colour, Binding bound, Picture picture,
                 std::string help_topic, FieldOptions options) {
  Item item =
      field_item(ItemKind::kEntryField, row, col, colour, bound, picture, std::move(help_topic));
  item.options = options;
  return item;
}

Item menu_field(int row, int col, uint8_t colour, Binding bound, Picture picture,
                std::string help_topic, bool wrap, int choices) {
  Item item =
      field_item(ItemKind::kMenuField, row, col, colour, bound, picture, std::move(help_topic));
  item.wrap = wrap;
  item.choices = choices;
  return item;
}

// No variable is bound, so Forms::for_fields() has nothing to show or clear for it.
Item pause_field(int row, int col, uint8_t colour, std::string prompt) {
  Item item = base_item(ItemKind::kPauseField, row, col, colour);
  item.text = std::move(prompt);
  return item;
}

Item from_beneath(Item item) {
  return with_modifier(std::move(item), &Modifiers::from_beneath);
}
Item intense(Item item) {
  return with_modifier(std::move(item), &Modifiers::intense);
}
Item reversed(Item item) {
  return with_modifier(std::move(item), &Modifiers::reverse);
}
Item blinking(Item item) {
  return with_modifier(std::move(item), &Modifiers::blink);
}
Item repeated_by(Item item, int repeat_item_number) {
  item.repeat = repeat_item_number;
  return item;
}

ItemNumbers ScreenBuilder::add(Item item) {
  ItemNumbers numbers;
  if (item.is_field()) {
    // Counted before the item is added, or it would count itself. A field added as the third item,
    // after one other field, gets item 3 and field 2; for an item that is no field, numbers.field
    // keeps its default.
    numbers.field = 1 + static_cast<int>(std::count_if(screen_.items.begin(), screen_.items.end(),
                                                       [](const Item& i) { return i.is_field(); }));
  }
  screen_.items.push_back(std::move(item));
  numbers.item = static_cast<int>(screen_.items.size());
  return numbers;
}

}  // namespace kv
