// The CSV header in kvtrack-util's usage grows with the album record: it is broken after a comma
// wherever a line would pass the terminal's width, each new line indented to where it began.
#include <gtest/gtest.h>

#include <string>

#include "tools/command_support.h"

namespace kv::tool {
namespace {

struct BreakCase {
  const char* name;
  const char* list;
  size_t column, after, width;
  const char* expected;
};

TEST(UsageLayout, AHeaderIsBrokenAfterACommaWhereALineWouldPassTheWidth) {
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
    SCOPED_TRACE(c.name);
    EXPECT_EQ(broken_after_commas(c.list, c.column, c.after, c.width), c.expected);
  }
}

}  // namespace
}  // namespace kv::tool
