#include "listings/listing_format.h"

#include <array>
#include <cstdlib>

namespace kv::listing {
namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string two_digits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string number(long value, int width) {
  return number(value, width, width);
}

std::string number(long value, int width, int room) {
  std::string digits = std::to_string(std::labs(value));
  const int size = static_cast<int>(digits.size());
  if (size > room) return std::string(static_cast<size_t>(room), '*');
  if (size >= width) return digits;
  return std::string(static_cast<size_t>(width - size), ' ') + digits;
}

std::string print_date(const CalendarDate& date) {
  // A month outside 1-12 cannot come from a calendar; the clock is trusted, but an index is not.
  int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
  return std::string(kMonths[month - 1]) + ' ' + number(date.day, 2) + ',' + number(date.year, 4);
}

std::string print_time(const TimeOfDay& time) {
  int hour = time.hour % 12 == 0 ? 12 : time.hour % 12;
  const char* half = time.hour < 12 ? "AM" : "PM";
  return number(hour, 2) + ':' + two_digits(time.minute) + half;
}

}  // namespace kv::listing
