// How the listing prints its values: numbers right-aligned without sign, the print date and the
// print time of day.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kv::listing {

// `value` right-aligned in `width` positions with leading blanks; a negative value prints as its
// magnitude (there is no sign position); a value too wide fills the field with asterisks.
std::string number(long value, int width);

// The same, for a field with blanks to its right that a wider value may take: up to `room`
// positions, as many as its digits, from the field's first column. Only a value wider than
// `room` prints as asterisks, `room` of them.
std::string number(long value, int width, int room);
// The same characters made in a caller's buffer, for lines printed by the thousand.
using NumberDigits = std::array<char, 24>;
std::string_view number_into(NumberDigits& digits, long value, int width, int room);

// "JAN  5,2026": month abbreviation, blank, day in 2 positions, comma, year in 4. 11 positions.
std::string print_date(const CalendarDate& date);

// " 5:07PM": hour 1-12 in 2 positions, colon, minutes in 2 digits, AM or PM. 7 positions.
std::string print_time(const TimeOfDay& time);

}  // namespace kv::listing
