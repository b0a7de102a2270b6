// The blanks taken off a text: at its end only, or at both ends; the blanks inside are kept.
#include "platform/trim.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Trim, TakesOffTheBlanksAtTheEndOrAtBothEnds) {
  struct Case {
    std::string_view text, at_end, around;
  };
  constexpr Case kCases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"ABBA", "ABBA", "ABBA"},
      {"ABBA   ", "ABBA", "ABBA"},
      {"  ABBA  ", "  ABBA", "ABBA"},
      {" THE  BAND ", " THE  BAND", "THE  BAND"},
      {"\tA\t", "\tA\t", "\tA\t"},  // a blank is a space, nothing else
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(trim(c.text), c.at_end) << '"' << c.text << '"';
    EXPECT_EQ(trim_around(c.text), c.around) << '"' << c.text << '"';
  }
  static_assert(trim("X  ") == "X");  // as the program is compiled, for the tables
}

}  // namespace
}  // namespace kv
