// The duplicate rule of import: the catalogue's albums counted by NAME, ALBUM and ORDERNUM, a row
// that matches one, under either spelling of its names, skipped while the count lasts.
#include "tools/duplicate_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::tool {
namespace {

AlbumRecord album(const char* name, const char* title, const char* order = "") {
  AlbumRecord a;
  a.NAME.assign(name);
  a.ALBUM.assign(title);
  a.ORDERNUM.assign(order);
  return a;
}

TEST(DuplicateRule, SkipsARowWhileTheCatalogueHoldsACopyNotYetMatched) {
  const AlbumRecord quiet = album("TIHAA GAVAN'", "NOC'", "KR-1");
  const AlbumRecord light = album("HVITA DUFA", "LJOS");
  struct Case {
    const char* what;
    std::vector<AlbumRecord> held;
    std::vector<AlbumRecord> rows;
    std::vector<bool> skipped;
  };
  const Case cases[] = {
      {"the same albums again add nothing", {quiet, light}, {light, quiet}, {true, true}},
      {"two copies in one file both come in the first time", {}, {light, light}, {false, false}},
      {"and the same file again adds neither", {light, light}, {light, light}, {true, true}},
      {"a copy bought since the last export comes in", {light}, {light, light}, {true, false}},
      {"a copy held is matched once only",
       {light, quiet},
       {light, light, quiet},
       {true, false, true}},
      {"the order number tells albums apart",
       {quiet},
       {album("TIHAA GAVAN'", "NOC'", "KR-2")},
       {false}},
      {"so does the album name", {quiet}, {album("TIHAA GAVAN'", "DEN'", "KR-1")}, {false}},
      {"and the group name", {light}, {album("HVITA DUFA OG ASE", "LJOS")}, {false}},
      {"names as stored, capitals counting",
       {album("KINO", "NOC'")},
       {album("Kino", "NOC'")},
       {false}},
      {"an empty catalogue skips nothing", {}, {quiet}, {false}},
  };
  for (const Case& c : cases) {
    DuplicateRule rule;
    for (const AlbumRecord& a : c.held) rule.held(a);
    std::vector<bool> skipped;
    for (const AlbumRecord& row : c.rows) skipped.push_back(rule.already_held(row));
    EXPECT_EQ(skipped, c.skipped) << c.what;
  }
}

// Each pass of an import starts from a copy of the count, so that the second pass skips the very
// rows the first one did.
TEST(DuplicateRule, ACopyCountsFromWhereTheOriginalStands) {
  DuplicateRule rule;
  rule.held(album("HVITA DUFA", "LJOS"));
  DuplicateRule first = rule, second = rule;
  EXPECT_TRUE(first.already_held(album("HVITA DUFA", "LJOS")));
  EXPECT_FALSE(first.already_held(album("HVITA DUFA", "LJOS")));
  EXPECT_TRUE(second.already_held(album("HVITA DUFA", "LJOS")));
}

// A catalogue imported by release 1.0 holds its spelling: a row matches an album held under
// this release's spelling or under release 1.0's, one copy a row, this release's first.
TEST(DuplicateRule, ARowMatchesAnAlbumHeldUnderEitherSpelling) {
  const AlbumRecord now = album("CHERNYY KOT", "PESNI", "MK-9");
  const AlbumRecord then = album("CERNYJ KOT", "PESNI", "MK-9");
  struct Case {
    const char* what;
    std::vector<AlbumRecord> held;
    int rows;  // each spelled `now`, and `then` by release 1.0
    std::vector<bool> skipped;
  };
  const Case cases[] = {
      {"held as release 1.0 spelled it", {then}, 2, {true, false}},
      {"held as this release spells it", {now}, 2, {true, false}},
      {"a copy of each: one row each", {now, then}, 3, {true, true, false}},
      {"another album", {album("CERNYJ KOT", "PESNI", "MK-10")}, 1, {false}},
  };
  for (const Case& c : cases) {
    DuplicateRule rule;
    for (const AlbumRecord& a : c.held) rule.held(a);
    std::vector<bool> skipped;
    for (int i = 0; i < c.rows; ++i) skipped.push_back(rule.already_held(now, then));
    EXPECT_EQ(skipped, c.skipped) << c.what;
  }
  DuplicateRule rule;
  rule.held(then);
  EXPECT_FALSE(rule.already_held(now)) << "without release 1.0's spelling of the row";
}

}  // namespace
}  // namespace kv::tool
