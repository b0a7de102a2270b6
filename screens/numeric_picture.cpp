/*
 * Counts a number's digits and lays them out from the right within a picture's width, with commas
 * or asterisks as needed.
 */
#include "screens/numeric_picture.h"

#include <cstdlib>

namespace kv {

int digit_count(long value) {
  // Negating as unsigned also works for the most negative long.
  unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  int n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

std::string format_number(const Picture& picture, long value) {
  const int width = picture.width;
  std::string cells(static_cast<size_t>(width), ' ');
  const std::string overflow(static_cast<size_t>(width), '*');
  unsigned long v = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) > picture.int_digits) return overflow;
  const bool grouping = (picture.flags & kPictureNoGrouping) == 0;
  int pos = width - 1;
  int placed = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    // A comma goes between groups of three, but never into the field's leftmost cell.
    if (grouping && placed > 0 && placed % 3 == 0 && pos > 0) cells[pos--] = ',';
    // With 5 integer digits allowed, 12345 at width 7 gives " 12,345"; at width 5 the comma takes
    // a cell the digits need, so the result is "*****".
    if (pos < 0) return overflow;
    cells[pos--] = *it;
    ++placed;
  }
  return cells;
}

}  // namespace kv
