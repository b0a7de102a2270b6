/*
 * Checks the 77-byte album record and the keys taken from it. Records are encoded to raw bytes,
 * and those bytes are compared one by one, decoded again, or handed to the declared keys, whose
 * values must compare in the order wanted. The field table is tried row by row against the same
 * bytes, so encode, decode_album and kAlbumFields have to agree on where a field lies. Key file
 * names, worked out from the data file's name and a key's position, are tested last.
 */
#include <gtest/gtest.h>

#include "data/album_record.h"
#include "data/declarations.h"

namespace kv {
namespace {

std::vector<uint8_t> bytes_of(const AlbumRecord& r) {
  std::vector<uint8_t> b(AlbumRecord::kLength);
  encode(r, b.data());
  return b;
}

// Fields not passed keep their defaults, so two records made here differ in number, name and title
// alone.
AlbumRecord named(int16_t tape, std::string_view name, std::string_view title = "") {
  AlbumRecord r;
  r.TAPENUM = tape;
  r.NAME.assign(name);
  r.ALBUM.assign(title);
  return r;
}

TEST(AlbumRecord, LaysOutSeventySevenBytesLowByteFirst) {
  AlbumRecord r = named(-2, "ABBA", "GOLD");
  r.ORDERNUM.assign("X-12");
  r.YEARREL = 1992;
  r.REORDER.assign("Y");
  auto b = bytes_of(r);
  ASSERT_EQ(b.size(), 77u);
  // -2 is 0xFFFE in two's complement, so the low byte FE comes first. The year 1992 is 0x07C8 and
  // puts C8 at byte 74 and 07 at byte 75.
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 32), "ABBA" + std::string(26, ' '));
  EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 62), "GOLD" + std::string(26, ' '));
  EXPECT_EQ(std::string(b.begin() + 62, b.begin() + 74), "X-12        ");
  EXPECT_EQ(b[74], 1992 & 0xFF);
  EXPECT_EQ(b[75], 1992 >> 8);
  EXPECT_EQ(b[76], 'Y');
  EXPECT_EQ(decode_album(b.data()), r);
}

// Each row of the table names its member truly: a text member as wide as the row says, a number
// two bytes, and a value put in through the row lands at the row's offset and nowhere else.
TEST(AlbumFields, EachRowReachesItsOwnMemberAndItsOwnBytes) {
  for (const AlbumField& f : kAlbumFields) {
    AlbumRecord r;
    // Encoded before the member is changed: the bytes outside the field are held against this
    // later.
    const std::vector<uint8_t> blank = bytes_of(r);
    if (f.kind == FieldKind::kNumber) {
      EXPECT_EQ(f.width, 2u) << f.name;
      ASSERT_NE(f.number, nullptr) << f.name;
      // The two bytes of 0x1234 differ, so a number stored in the wrong byte order or only by half
      // would show.
      f.number_in(r) = 0x1234;
    } else {
      ASSERT_NE(f.text, nullptr) << f.name;
      EXPECT_EQ(f.text_in(r).size(), f.width) << f.name;
      std::fill(f.text_in(r).begin(), f.text_in(r).end(), 'Q');
    }
    const std::vector<uint8_t> b = bytes_of(r);
    for (size_t i = 0; i < b.size(); ++i) {
      const bool inside = i >= f.offset && i < f.offset + f.width;
      if (!inside) {
        EXPECT_EQ(b[i], blank[i]) << f.name << " wrote byte " << i;
      } else if (f.kind == FieldKind::kText) {
        EXPECT_EQ(b[i], 'Q') << f.name << " byte " << i;
      }
    }
    if (f.kind == FieldKind::kNumber) {
      EXPECT_EQ(get_int16(b.data() + f.offset), 0x1234) << f.name;
    }
    EXPECT_EQ(decode_album(b.data()), r) << f.name;
  }
}

TEST(AlbumFields, StandSideBySideOverTheWholeRecord) {
  EXPECT_TRUE(fields_fill(kAlbumFields, AlbumRecord::kLength));
  // A gap, an overlap or a record of another length are each told.
  const AlbumField gap[] = {kAlbumFields[0], kAlbumFields[2]};
  // The two rows are 2 and 30 bytes wide and so add up to 32; only the hole at offset 2 gives them
  // away.
  EXPECT_FALSE(fields_fill(gap, 32));
  EXPECT_FALSE(fields_fill(kAlbumFields, AlbumRecord::kLength + 1));
  AlbumField wide_number = kAlbumFields[0];
  wide_number.width = 4;
  // A single field of 4 bytes fills a record of 4 exactly, so what refuses it is the width of a
  // number, which must be 2.
  EXPECT_FALSE(fields_fill(std::span(&wide_number, 1), 4));
}

struct OrderCase {
  const char* what;
  AlbumRecord lower, higher;
  size_t key;  // 0 TAPEKEY, 1 NAMEKEY
};

TEST(KeyOrder, ComparesSignedNumbersAndUnsignedBytesOverTheFullWidth) {
  // The last row shows why raw record bytes can't serve as a key: low byte first, 255 is FF 00 and
  // 256 is 00 01, which would sort 256 ahead. Likewise, 0x80 read as a signed char would sort
  // below 'z'.
  const OrderCase cases[] = {
      {"shorter name first", named(1, "ALPHA"), named(1, "ALPHAS"), 1},
      {"upper case before lower", named(1, "ZULU"), named(1, "beta"), 1},
      {"bytes unsigned", named(1, "z"), named(1, "\x80"), 1},
      {"album breaks name ties", named(1, "SAME", "A"), named(1, "SAME", "B"), 1},
      {"blank before any letter", named(1, ""), named(1, "A"), 1},
      {"negative before zero", named(-1, ""), named(0, ""), 0},
      {"lowest number first", named(-32768, ""), named(32767, ""), 0},
      {"255 before 256", named(255, ""), named(256, ""), 0},
  };
  const auto& keys = album_file_declaration().keys;
  for (const auto& c : cases) {
    EXPECT_LT(keys[c.key].value(bytes_of(c.lower)), keys[c.key].value(bytes_of(c.higher)))
        << c.what;
  }
}

TEST(KeyOrder, KeyLengthsAreTheSumsOfTheirFields) {
  const auto& keys = album_file_declaration().keys;
  EXPECT_EQ(keys[0].name, "TAPEKEY");
  EXPECT_EQ(keys[0].length(), 2);
  EXPECT_FALSE(keys[0].new_file_attributes.duplicates);
  EXPECT_EQ(keys[1].name, "NAMEKEY");
  // NAME and ALBUM, 30 bytes each.
  EXPECT_EQ(keys[1].length(), 60);
  EXPECT_TRUE(keys[1].new_file_attributes.duplicates);
  EXPECT_FALSE(keys[1].new_file_attributes.blanks_left_out);
}

TEST(KeyFileName, IsTheExtensionKWithTheBase36Position) {
  // Two base-36 digits follow the K: 35 is 0Z, 36 carries to 10, and 71 = 1 * 36 + 35 gives 1Z.
  const std::pair<int, const char*> cases[] = {{1, "KVTRACK.K01"},  {2, "KVTRACK.K02"},
                                               {10, "KVTRACK.K0A"}, {35, "KVTRACK.K0Z"},
                                               {36, "KVTRACK.K10"}, {71, "KVTRACK.K1Z"}};
  for (const auto& [position, name] : cases) {
    EXPECT_EQ(key_file_name("KVTRACK.DAT", position), name) << position;
  }
  // The dot in the directory's name starts no extension, and a file without one gets the key's
  // added.
  EXPECT_EQ(key_file_name("/a.b/DATA", 1), "/a.b/DATA.K01");
}

}  // namespace
}  // namespace kv
