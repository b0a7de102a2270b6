// centre_text: the non-blank part of a text centred in the text's own length.
#include <gtest/gtest.h>

#include "screens/forms.h"

namespace kv {
namespace {

struct CentreCase {
  std::string text;
  std::string centred;
};

void PrintTo(const CentreCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class CentreText : public ::testing::TestWithParam<CentreCase> {};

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
        CentreCase{blanks(3) + "FULL WIDTH" + blanks(3), blanks(3) + "FULL WIDTH" + blanks(3)}));

}  // namespace
}  // namespace kv
