// centre_text: the non-blank part of a text centred in the text's own length.
#include <gtest/gtest.h>

#include "screens/forms_layer.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

// Checks centre_text against a table of texts and their expected centred forms, and also that the
// length stays the same. PrintTo turns each text into a description of its blanks, which would be
// hard to tell apart in the raw strings.
struct CentreCase {
  std::string text;
  std::string centred;
};

// The blanks before and after the text by their number: "A  " is "A, 2 after".
void PrintTo(const CentreCase& c, std::ostream* os) {
  size_t first = c.text.find_first_not_of(' ');
  // A blank or empty text has no first character to cut from, so it is described by its length
  // alone, as "30 blanks" or "0 blanks".
  if (first == std::string::npos) {
    *os << c.text.size() << " blanks";
    return;
  }
  size_t last = c.text.find_last_not_of(' ');
  if (first > 0) *os << first << " before, ";
  *os << c.text.substr(first, last - first + 1);
  if (last + 1 < c.text.size()) *os << ", " << c.text.size() - last - 1 << " after";
}

class CentreText : public ::testing::TestWithParam<CentreCase> {};

// "MODIFY MODE" has 11 characters in 30, so 19 blanks are spare: 10 go before and 9 after. Blanks
// already in front count as spare too.
TEST_P(CentreText, PutsHalfTheSpareBlanksRoundedUpBefore) {
  EXPECT_EQ(centre_text(GetParam().text), GetParam().centred);
  EXPECT_EQ(centre_text(GetParam().text).size(), GetParam().text.size());
}

std::string blanks(int n) {
  return std::string(static_cast<size_t>(n), ' ');
}

INSTANTIATE_TEST_SUITE_P(
    Table, CentreText,
    ::testing::Values(
        CentreCase{"MODIFY MODE" + blanks(19), blanks(10) + "MODIFY MODE" + blanks(9)},
        CentreCase{"ADD MODE" + blanks(22), blanks(11) + "ADD MODE" + blanks(11)},
        CentreCase{blanks(22) + "ADD MODE", blanks(11) + "ADD MODE" + blanks(11)},
        CentreCase{blanks(5) + "RECORD NOT FOUND" + blanks(9),
                   blanks(7) + "RECORD NOT FOUND" + blanks(7)},
        CentreCase{blanks(30), blanks(30)}, CentreCase{"", ""}, CentreCase{"X", "X"},
        CentreCase{"AB", "AB"}, CentreCase{"A ", " A"}, CentreCase{" A", " A"},
        CentreCase{"A  ", " A "}, CentreCase{"A B    ", "  A B  "},
        CentreCase{blanks(3) + "FULL WIDTH" + blanks(3), blanks(3) + "FULL WIDTH" + blanks(3)}),
    testing::CaseName());

}  // namespace
}  // namespace kv
