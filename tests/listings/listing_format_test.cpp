/*
 * Compares the number, date and time formatters of the listings with literal strings. No printer,
 * clock or file takes part, so a failure here points at the formatting alone and not at the page
 * layout.
 */
#include "listings/listing_format.h"

#include <gtest/gtest.h>

namespace kv::listing {
namespace {

struct NumberCase {
  long value;
  int width;
  const char* printed;
};

TEST(ListingFormat, NumbersAreRightAlignedMagnitudesOrAsterisks) {
  // The sign is dropped before the width is checked: -99 fits two positions as 99, while -100
  // needs three and fills both with asterisks.
  const NumberCase cases[] = {
      {0, 2, " 0"},      {5, 2, " 5"},        {-5, 2, " 5"},        {10, 2, "10"},
      {99, 2, "99"},     {-99, 2, "99"},      {100, 2, "**"},       {-100, 2, "**"},
      {32767, 2, "**"},  {-32768, 2, "**"},   {0, 4, "   0"},       {1977, 4, "1977"},
      {9999, 4, "9999"}, {10000, 4, "****"},  {-1977, 4, "1977"},   {255, 2, "**"},
      {7, 4, "   7"},    {-32768, 4, "****"}, {1234567, 4, "****"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(number(c.value, c.width), c.printed) << c.value << " in " << c.width;
  }
}

// A field with room after it: a wider value takes as many positions as its digits, up to the room.
TEST(ListingFormat, NumbersWithRoomTakeItBeforeTheyPrintAsterisks) {
  struct RoomCase {
    long value;
    int width, room;
    const char* printed;
  };
  // The asterisks fill the room, not the width: 100000 has six digits against a room of 5 and
  // gives five of them. A room equal to the width adds nothing, so 100 in 2 still gives two.
  const RoomCase cases[] = {
      {0, 4, 5, "   0"},       {99, 4, 5, "  99"},     {100, 4, 5, " 100"},
      {9999, 4, 5, "9999"},    {10000, 4, 5, "10000"}, {-32768, 4, 5, "32768"},
      {100000, 4, 5, "*****"}, {1, 2, 3, " 1"},        {99, 2, 3, "99"},
      {100, 2, 3, "100"},      {999, 2, 3, "999"},     {1000, 2, 3, "***"},
      {100, 2, 2, "**"},
  };
  for (const RoomCase& c : cases) {
    EXPECT_EQ(number(c.value, c.width, c.room), c.printed)
        << c.value << " in " << c.width << " with room " << c.room;
  }
}

TEST(ListingFormat, DatesHaveEveryMonthAndABlankBeforeOneDigitDays) {
  const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(print_date({2026, m, 5}), std::string(months[m - 1]) + "  5,2026");
    EXPECT_EQ(print_date({1999, m, 15}), std::string(months[m - 1]) + " 15,1999");
  }
  EXPECT_EQ(print_date({2000, 2, 29}).size(), 11u);
}

TEST(ListingFormat, TimesRunFromTwelveAmToElevenPm) {
  const char* expected[24] = {"12", " 1", " 2", " 3", " 4", " 5", " 6", " 7",
                              " 8", " 9", "10", "11", "12", " 1", " 2", " 3",
                              " 4", " 5", " 6", " 7", " 8", " 9", "10", "11"};
  for (int h = 0; h < 24; ++h) {
    // Hours 0 and 12 both print as 12, so only the suffix tells them apart; minute 7 shows that
    // minutes are padded with a zero where hours get a blank.
    EXPECT_EQ(print_time({h, 7}), std::string(expected[h]) + ":07" + (h < 12 ? "AM" : "PM"));
  }
  EXPECT_EQ(print_time({0, 0}), "12:00AM");
  EXPECT_EQ(print_time({12, 59}), "12:59PM");
}

}  // namespace
}  // namespace kv::listing
