#include "screens/screen_def.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace kv {

std::string Binding::text_value() const {
  switch (type) {
    case Type::kText:
      return std::string(static_cast<const char*>(ptr), length);
    case Type::kInt16:
    case Type::kInt32:
      return std::to_string(number_value());
    case Type::kNone:
      break;
  }
  return {};
}

long Binding::number_value() const {
  switch (type) {
    case Type::kInt16:
      return *static_cast<const int16_t*>(ptr);
    case Type::kInt32:
      return *static_cast<const int32_t*>(ptr);
    case Type::kText: {
      std::string_view s(static_cast<const char*>(ptr), length);
      size_t start = s.find_first_not_of(' ');
      if (start == std::string_view::npos) return 0;
      long v = 0;
      std::from_chars(s.data() + start, s.data() + s.size(), v);
      return v;
    }
    case Type::kNone:
      break;
  }
  return 0;
}

void Binding::assign_text(std::string_view s) const {
  switch (type) {
    case Type::kText: {
      auto* p = static_cast<char*>(ptr);
      std::memset(p, ' ', length);
      // An empty text (clearing) may have no data at all: nothing to copy then.
      if (!s.empty()) std::memcpy(p, s.data(), std::min<size_t>(s.size(), length));
      return;
    }
    case Type::kInt16:
    case Type::kInt32: {
      // A text that is no number converts to 0, as the menus store their choice texts.
      size_t start = s.find_first_not_of(' ');
      long v = 0;
      if (start != std::string_view::npos)
        std::from_chars(s.data() + start, s.data() + s.size(), v);
      assign_number(std::clamp(v, min_value(), max_value()));
      return;
    }
    case Type::kNone:
      return;
  }
}

void Binding::assign_number(long v) const {
  switch (type) {
    case Type::kInt16:
      *static_cast<int16_t*>(ptr) = static_cast<int16_t>(v);
      return;
    case Type::kInt32:
      *static_cast<int32_t*>(ptr) = static_cast<int32_t>(v);
      return;
    case Type::kText:
      assign_text(std::to_string(v));
      return;
    case Type::kNone:
      return;
  }
}

void Binding::clear() const {
  if (type == Type::kText) {
    assign_text({});
  } else {
    assign_number(0);
  }
}

long Binding::min_value() const {
  return type == Type::kInt16 ? std::numeric_limits<int16_t>::min()
                              : std::numeric_limits<int32_t>::min();
}

long Binding::max_value() const {
  return type == Type::kInt16 ? std::numeric_limits<int16_t>::max()
                              : std::numeric_limits<int32_t>::max();
}

std::string rep(unsigned char byte, int count) {
  return std::string(static_cast<size_t>(count), static_cast<char>(byte));
}

std::string skip(int cells) {
  std::string s(1, glyph::kSkip);
  s += static_cast<char>(cells);
  return s;
}

namespace {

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

}  // namespace

Item text_item(int row, int col, uint8_t colour, std::string bytes) {
  Item item = base_item(ItemKind::kTextItem, row, col, colour);
  item.text = std::move(bytes);
  return item;
}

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

Item pause_field(int row, int col, uint8_t colour, std::string prompt) {
  Item item = base_item(ItemKind::kPauseField, row, col, colour);
  item.text = std::move(prompt);
  return item;
}

Item from_beneath(Item item) {
  item.mods.from_beneath = true;
  return item;
}
Item intense(Item item) {
  item.mods.intense = true;
  return item;
}
Item reversed(Item item) {
  item.mods.reverse = true;
  return item;
}
Item blinking(Item item) {
  item.mods.blink = true;
  return item;
}
Item repeated_by(Item item, int repeat_item_number) {
  item.repeat = repeat_item_number;
  return item;
}

}  // namespace kv
