/*
 * Formats numbers, dates and times as the fixed-width text of the listing. Both number() forms end
 * in number_into(), which works in a caller's buffer, and copy its result into a string.
 */
#include "listings/listing_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace kv::listing {
namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Keeps the leading zero that number() would print as a blank: 7 gives 07.
std::string two_digits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string number(long value, int width) {
  return number(value, width, width);
}

std::string number(long value, int width, int room) {
  NumberDigits digits;
  return std::string(number_into(digits, value, width, room));
}

// The result points into `digits` and holds only while that buffer is unchanged. With width 4 and
// room 5, 42 gets two leading blanks, 12345 prints whole and 123456 becomes five asterisks.
std::string_view number_into(NumberDigits& digits, long value, int width, int room) {
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::labs(value));
  const int size = static_cast<int>(end - text);
  const size_t shown = static_cast<size_t>(size > room ? room : std::max(size, width));
  // A field wider than the buffer yields an empty view.
  if (shown > digits.size() || error != std::errc()) return {};
  if (size > room) {
    std::fill_n(digits.data(), shown, '*');
  } else {
    std::fill_n(digits.data(), shown - static_cast<size_t>(size), ' ');
    std::copy(text, end, digits.data() + (shown - static_cast<size_t>(size)));
  }
  return {digits.data(), shown};
}

std::string print_date(const CalendarDate& date) {
  // A month outside 1-12 cannot come from a calendar; the clock is trusted, but an index is not.
  int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
  return std::string(kMonths[month - 1]) + ' ' + number(date.day, 2) + ',' + number(date.year, 4);
}

std::string print_time(const TimeOfDay& time) {
  // Hours 0 and 12 both leave remainder 0 and print as 12: 0:05 is 12:05AM, 12:05 is 12:05PM.
  int hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
  const char* half = time.hour < 12 ? "AM" : "PM";
  return number(hour, 2) + ':' + two_digits(time.minute) + half;
}

}  // namespace kv::listing
