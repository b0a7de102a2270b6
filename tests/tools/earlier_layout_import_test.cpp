// import of the CSV that an export of an earlier layout of the album record wrote: its header
// names fewer fields, and each field it lacks takes the value a new record gets. No release has
// had another layout yet, so the earlier layouts are the test's own, given to the import as the
// program gives it kEarlierAlbumLayouts: the record as it would have been before REORDER, or
// before ORDERNUM and YEARREL, were added (numbered below the first; to a CSV only their fields'
// names matter).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/catalogue_dir.h"
#include "tools/import.h"

namespace kv {
namespace {

constexpr AlbumField kNoReorderFields[] = {kAlbumFields[0], kAlbumFields[1], kAlbumFields[2],
                                           kAlbumFields[3], kAlbumFields[4]};
constexpr AlbumField kNoOrderOrYearFields[] = {
    kAlbumFields[0],
    kAlbumFields[1],
    kAlbumFields[2],
    {.name = "REORDER", .offset = 62, .width = 1, .kind = FieldKind::kText, .noun = ""}};
static_assert(fields_fill(kNoReorderFields, 76) && fields_fill(kNoOrderOrYearFields, 63));
constexpr RecordLayout kEarlier[] = {{.version = 0, .length = 76, .fields = kNoReorderFields},
                                     {.version = 0, .length = 63, .fields = kNoOrderOrYearFields}};

struct Case {
  const char* what;
  const char* csv;
  int status;
  const char* exported;  // the rows after the header
  const char* told;      // on stderr
};

TEST(EarlierLayoutImport, TheCsvOfAnEarlierLayoutIsTakenTheFieldsItLacksAsANewRecordHasThem) {
  const Case cases[] = {
      {"without REORDER", "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL\r\n5,can,tago mago,spoon 1,1971\r\n",
       0, "5,CAN,TAGO MAGO,SPOON 1,1971,N\n", ""},
      {"without ORDERNUM and YEARREL, the tape number left to the import",
       "TAPENUM,NAME,ALBUM,REORDER\r\n,abba,gold,y\r\n7,can,soundtracks,\r\n", 0,
       "1,ABBA,GOLD,,0,Y\n7,CAN,SOUNDTRACKS,,0,N\n", ""},
      {"a row as long as the record's own, under an earlier header",
       "TAPENUM,NAME,ALBUM,REORDER\r\n1,abba,gold,,1992,y\r\n", 1, "",
       "line 2: has 6 fields, not 4"},
      {"the fields of an earlier layout in another order",
       "NAME,TAPENUM,ALBUM,REORDER\r\nabba,1,gold,y\r\n", 1, "",
       "line 1 must be TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER"},
      {"the record's own header still",
       "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\r\n"
       "2,can,ege bamyasi,,1972,n\r\n",
       0, "2,CAN,EGE BAMYASI,,1972,N\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::CatalogueDir dir;
    testing::write_file(dir.path() / "rows.csv", c.csv);
    std::istringstream in;
    std::ostringstream out, err;
    tool::Streams s{in, out, err};
    tool::ImportOptions options;
    options.earlier_layouts = kEarlier;
    EXPECT_EQ(tool::import_albums(system_file_io(), dir.path().string(),
                                  (dir.path() / "rows.csv").string(), options, s),
              c.status)
        << err.str();
    EXPECT_NE(err.str().find(c.told), std::string::npos) << err.str();
    EXPECT_EQ(dir.export_csv(),
              "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\n" + std::string(c.exported));
  }
}

// This release knows no earlier layout: a header that names fewer fields is refused as before.
TEST(EarlierLayoutImport, WithoutEarlierLayoutsAHeaderOfFewerFieldsIsRefused) {
  ASSERT_TRUE(kEarlierAlbumLayouts.empty());
  testing::CatalogueDir dir;
  testing::write_file(dir.path() / "rows.csv",
                      "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL\r\n5,A,B,,0\r\n");
  std::istringstream in;
  std::ostringstream out, err;
  tool::Streams s{in, out, err};
  EXPECT_EQ(tool::import_albums(system_file_io(), dir.path().string(),
                                (dir.path() / "rows.csv").string(), {}, s),
            1);
  EXPECT_NE(err.str().find("line 1 must be TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER"),
            std::string::npos)
      << err.str();
}

}  // namespace
}  // namespace kv
