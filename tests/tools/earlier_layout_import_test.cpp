// import of the CSV that an export of an earlier layout of the album record wrote: its header
// names fewer fields, and each field it lacks takes the value a new record gets. The earlier
// layouts are the test's own, given to the import as the program gives it kEarlierAlbumLayouts:
// the record as it would have been before REORDER, or before ORDERNUM and YEARREL, were added
// (numbered below the first; to a CSV only their fields' names matter).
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

using testing::album;
using testing::csv_rows;

struct Case {
  const char* what;
  std::string csv;
  int status;
  std::string exported;  // the rows after the header
  std::string told;      // on stderr
};

TEST(EarlierLayoutImport, TheCsvOfAnEarlierLayoutIsTakenTheFieldsItLacksAsANewRecordHasThem) {
  const Case cases[] = {
      {"without REORDER", "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL\r\n5,can,tago mago,spoon 1,1971\r\n",
       0, csv_rows({album(5, "CAN", "TAGO MAGO", "SPOON 1", 1971, "N")}), ""},
      {"without ORDERNUM and YEARREL, the tape number left to the import",
       "TAPENUM,NAME,ALBUM,REORDER\r\n,abba,gold,y\r\n7,can,soundtracks,\r\n", 0,
       csv_rows({album(1, "ABBA", "GOLD", "", 0, "Y"), album(7, "CAN", "SOUNDTRACKS", "", 0, "N")}),
       ""},
      {"a row as long as the record's own, under an earlier header",
       "TAPENUM,NAME,ALBUM,REORDER\r\n1,abba,gold,,1992,y\r\n", 1, "",
       "line 2: has 6 fields, not 4"},
      {"the fields of an earlier layout in another order",
       "NAME,TAPENUM,ALBUM,REORDER\r\nabba,1,gold,y\r\n", 1, "",
       "line 1 must be " + album_csv_header()},
      {"the record's own header still",
       testing::csv_header("\r\n") + testing::csv_row({{"TAPENUM", "2"},
                                                       {"NAME", "can"},
                                                       {"ALBUM", "ege bamyasi"},
                                                       {"YEARREL", "1972"},
                                                       {"REORDER", "n"}},
                                                      "\r\n"),
       0, csv_rows({album(2, "CAN", "EGE BAMYASI", "", 1972, "N")}), ""},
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
    EXPECT_EQ(dir.export_csv(), testing::csv_header() + c.exported);
  }
}

// A header that names fewer fields than the record and is the header of no earlier layout of
// this release is refused as before.
TEST(EarlierLayoutImport, AHeaderOfFewerFieldsOfNoEarlierLayoutIsRefused) {
  for (const RecordLayout& earlier : kEarlierAlbumLayouts) ASSERT_NE(earlier.fields.size(), 5u);
  testing::CatalogueDir dir;
  testing::write_file(dir.path() / "rows.csv",
                      "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL\r\n5,A,B,,0\r\n");
  std::istringstream in;
  std::ostringstream out, err;
  tool::Streams s{in, out, err};
  EXPECT_EQ(tool::import_albums(system_file_io(), dir.path().string(),
                                (dir.path() / "rows.csv").string(), {}, s),
            1);
  EXPECT_NE(err.str().find("line 1 must be " + album_csv_header()), std::string::npos) << err.str();
}

}  // namespace
}  // namespace kv
