// Numbers shown through a numeric picture: right-aligned in the field's width, groups of three
// digits parted by commas, asterisks when the integer part has more digits than the picture.
#pragma once

#include <string>

#include "screens/screen_def.h"

namespace kv {

// Grouping flag bit: no comma between the groups of digits.
constexpr uint8_t kPictureNoGrouping = 0x04;

// The picture has no sign position, so a negative value shows its magnitude.
std::string format_number(const Picture& picture, long value);

// The number of integer digits `value` has (1 for 0).
int digit_count(long value);

}  // namespace kv
