// The screen model: a ScreenDef is a header and an ordered list of items. Screens are data; the
// forms layer walks the items to draw a screen and to operate its fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/glyphs.h"

namespace kv {

enum class ItemKind : uint8_t {
  kTextItem,
  kDisplayArea,
  kRepeatSpec,
  kColourArea,
  kEntryField,
  kMenuField,
  kPauseField,
};

struct Modifiers {
  bool from_beneath = false;
  bool blink = false;
  bool intense = false;
  bool reverse = false;
};

// A field's picture: its kind (the letter it is written with) and a width; a numeric picture
// also has its integer digits, decimal places and a byte of sign, currency and grouping flags.
enum class PictureKind : char { kString = 'S', kNumeric = 'N' };

struct Picture {
  PictureKind kind = PictureKind::kString;
  int width = 0;
  int int_digits = 0;
  int decimals = 0;
  uint8_t flags = 0;

  static Picture string(int width) { return {PictureKind::kString, width, 0, 0, 0}; }
  static Picture numeric(int width, int int_digits) {
    return {PictureKind::kNumeric, width, int_digits, 0, 0};
  }
  bool is_numeric() const { return kind == PictureKind::kNumeric; }
};

struct FieldOptions {
  bool required = false;
  bool upper_case = false;
  bool insert_entry = false;
};

// The variable a field is bound to: a fixed-width blank-filled text or a signed integer.
struct Binding {
  // None, the bytes of a text, or a 16- or 32-bit integer.
  using Variable = std::variant<std::monostate, std::span<char>, int16_t*, int32_t*>;
  Variable variable;

  static Binding text(char* p, int length) {
    return {std::span<char>(p, static_cast<size_t>(length))};
  }
  static Binding int16(int16_t* p) { return {p}; }
  static Binding int32(int32_t* p) { return {p}; }

  bool is_text() const { return std::holds_alternative<std::span<char>>(variable); }
  bool is_number() const {
    return std::holds_alternative<int16_t*>(variable) || std::holds_alternative<int32_t*>(variable);
  }
  int text_length() const;                     // 0 for a number
  std::string text_value() const;              // the text, or the number written in decimal
  long number_value() const;                   // the number, or the text read as a number
  void assign_text(std::string_view s) const;  // a text blank-filled; a number converted
  void assign_number(long v) const;
  void clear() const;  // a text to blanks, a number to 0
  long min_value() const;
  long max_value() const;
};

struct Item {
  ItemKind kind = ItemKind::kTextItem;
  uint8_t colour = 0;
  int row = 1;
  int col = 1;
  Modifiers mods;
  int repeat = 0;  // the item number (from 1) of the RepeatSpec that repeats this item; 0: none

  // TextItem: the bytes (0x00 a transparent cell; in a packed item 0xFF n a skip run of n cells).
  // PauseField: the prompt.
  std::string text;
  bool packed = false;

  int width = 0;   // DisplayArea, ColourArea
  int height = 0;  // ColourArea

  // RepeatSpec
  int rows_count = 1;
  int cols_count = 1;
  int row_step = 1;
  int col_step = 1;

  // EntryField, MenuField
  Binding bound;
  Picture picture;
  std::string help_topic;
  FieldOptions options;
  bool wrap = false;  // MenuField
  int choices = 0;    // MenuField: the number of items after it that are its choices

  bool is_field() const {
    return kind == ItemKind::kEntryField || kind == ItemKind::kMenuField ||
           kind == ItemKind::kPauseField;
  }
};

struct ScreenDef {
  uint8_t base_colour = 0x07;
  int window_width = 0;  // both 0: a full screen
  int window_height = 0;
  Modifiers mods;
  std::string help_topic;
  int border = 16;  // 0-15 sets the border; above 15 leaves it as it is
  std::vector<Item> items;

  bool full_screen() const { return window_width == 0 && window_height == 0; }
  // Items are numbered from 1 in the list, as a RepeatSpec or a DisplayArea is named.
  const Item& numbered(int number) const { return items.at(number - 1); }
};

// A screen's items added one by one, each giving back its numbers: the item's (from 1, as a
// RepeatSpec or a DisplayArea is named) and, for a field, the field's (from 1 in list order, as the
// forms layer numbers the fields of the screen on top). The procedures keep these rather than
// numbers counted by hand.
struct ItemNumbers {
  int item = 0;
  int field = 0;  // 0: not a field
};
class ScreenBuilder {
 public:
  explicit ScreenBuilder(ScreenDef& screen) : screen_(screen) {}
  ItemNumbers add(Item item);

 private:
  ScreenDef& screen_;
};

// Building blocks for item texts: the bytes of the screen model itself beside the named glyphs of
// code page 437 (platform/glyphs.h).
namespace glyph {
constexpr char kTransparent = '\0';
constexpr char kSkip = '\xFF';
}  // namespace glyph

std::string rep(unsigned char byte, int count);  // `count` times the byte
inline std::string one(unsigned char byte) {
  return rep(byte, 1);
}
std::string skip(int cells);  // a skip run (packed items only)

// Item builders: each gives an item of its kind; the chained setters below add the rest.
Item text_item(int row, int col, uint8_t colour, std::string bytes);
Item packed_item(int row, int col, uint8_t colour, std::string bytes);
Item display_area(int row, int col, uint8_t colour, int width);
Item repeat_spec(int row, int col, int rows_count, int cols_count, int row_step, int col_step);
Item colour_area(int row, int col, uint8_t colour, int height, int width);
Item entry_field(int row, int col, uint8_t colour, Binding bound, Picture picture,
                 std::string help_topic = {}, FieldOptions options = {});
Item menu_field(int row, int col, uint8_t colour, Binding bound, Picture picture,
                std::string help_topic, bool wrap, int choices);
Item pause_field(int row, int col, uint8_t colour, std::string prompt);

Item from_beneath(Item item);
Item intense(Item item);
Item reversed(Item item);
Item blinking(Item item);
Item repeated_by(Item item, int repeat_item_number);

}  // namespace kv
