// kvtrack-util's usage stays within a terminal's width: the CSV header, which grows with the
// album record, is broken after a comma, each new line indented to where it began; a command's
// synopsis is broken between its words, never inside an option in brackets.
#include <gtest/gtest.h>

#include <string>

#include "tools/command_support.h"

namespace kv::tool {
namespace {

// One call's arguments and the text it must give; `expected` starts at the list itself, so blanks
// for `column` show only after a line break.
struct BreakCase {
  const char* name;
  const char* list;
  // `column` is where the list begins and `after` the room kept for what follows its last name;
  // both count against `width`.
  size_t column, after, width;
  const char* expected;
};

TEST(UsageLayout, AHeaderIsBrokenAfterACommaWhereALineWouldPassTheWidth) {
  // A line may fill the width exactly: 2 + 8 + 3 = 13 fits 13, but at 12 CCC moves down, though it
  // would itself end at 10. The comma left at a line's end counts too: 4 + "AAA,BBB," is 12. The
  // header of today fills its line, 23 + 43 + 14 = 80, so one more field must break it.
  const BreakCase cases[] = {
      {"fits: unchanged", "A,BB,CCC", 2, 3, 20, "A,BB,CCC"},
      {"fits to the last column", "A,BB,CCC", 2, 3, 13, "A,BB,CCC"},
      {"what follows it moves its last name on", "A,BB,CCC", 2, 3, 12, "A,BB,\n  CCC"},
      {"broken as often as needed", "AAA,BBB,CCC,DDD", 4, 0, 12, "AAA,BBB,\n    CCC,DDD"},
      {"a name longer than a line stands alone", "ALONGNAME,B", 2, 0, 6, "ALONGNAME,\n  B"},
      {"the header of today in the usage's columns", "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER",
       23, 14, 80, "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER"},
      {"one field more", "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER,LABEL", 23, 14, 80,
       "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER,\n                       LABEL"},
  };
  for (const BreakCase& c : cases) {
    // Names the row in a failure's output, as every row runs through the same expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(broken_after_commas(c.list, c.column, c.after, c.width), c.expected);
  }
}

struct WrapCase {
  const char* name;
  const char* prefix;
  const char* synopsis;
  // `indent` is for continued lines only; the first begins with `prefix`, which counts against
  // `width`.
  size_t indent, width;
  const char* expected;
};

TEST(UsageLayout, ASynopsisIsBrokenBetweenWordsNeverInsideBrackets) {
  // A bracket wider than the line stays whole and passes the width: "[b c d]" after 4 blanks ends
  // at 11 of 8. In the import case the first line ends at 61, and a blank with
  // "[--keep-duplicates]" would make 81, one too many.
  const WrapCase cases[] = {
      {"fits: unchanged", "  ", "export [--order name|record]", 9, 80,
       "  export [--order name|record]"},
      {"fits to the last column", "  ", "a [b c] d", 4, 11, "  a [b c] d"},
      {"the word that passes it goes on", "  ", "a [b c] d", 4, 10, "  a [b c]\n    d"},
      {"a bracket is one word", "  ", "a [b c d] e", 4, 8, "  a\n    [b c d]\n    e"},
      {"nested brackets", "> ", "x [y [z w]] v", 2, 9, "> x\n  [y [z w]]\n  v"},
      {"blanks between words count once", "", "a   b", 0, 80, "a b"},
      {"import in the usage's columns", "  ",
       "import [--from kivotrack|discogs] [--dry-run] [--keep-case] [--keep-duplicates] "
       "[--verbose] FILE.csv|-",
       9, 80,
       "  import [--from kivotrack|discogs] [--dry-run] [--keep-case]\n"
       "         [--keep-duplicates] [--verbose] FILE.csv|-"},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(synopsis_wrapped(c.prefix, c.synopsis, c.indent, c.width), c.expected);
  }
}

}  // namespace
}  // namespace kv::tool
