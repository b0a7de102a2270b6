// find's matcher on the stored bytes against the plain fold find has always made: each byte of
// code page 437 folded to a string and the folded field searched with std::string::find. Every
// byte value beside every other, the accented letters and the letters that fold to two, fields
// filled to their last byte, trailing blanks, the fields searched, two texts, and the tape number.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "tools/find_match.h"

namespace kv::tool {
namespace {

// What find takes each byte for, restated here from its description: a to z as capitals, the
// accented letters without their accents, æ Æ as AE, ß as SS, a blank (and 0xFF, the no-break
// space) as nothing; every other byte as itself.
std::string plain_fold_of(unsigned char b) {
  static const std::pair<unsigned char, const char*> kAccented[] = {
      {0x80, "C"}, {0x81, "U"}, {0x82, "E"}, {0x83, "A"},  {0x84, "A"},  {0x85, "A"}, {0x86, "A"},
      {0x87, "C"}, {0x88, "E"}, {0x89, "E"}, {0x8A, "E"},  {0x8B, "I"},  {0x8C, "I"}, {0x8D, "I"},
      {0x8E, "A"}, {0x8F, "A"}, {0x90, "E"}, {0x91, "AE"}, {0x92, "AE"}, {0x93, "O"}, {0x94, "O"},
      {0x95, "O"}, {0x96, "U"}, {0x97, "U"}, {0x98, "Y"},  {0x99, "O"},  {0x9A, "U"}, {0x9F, "F"},
      {0xA0, "A"}, {0xA1, "I"}, {0xA2, "O"}, {0xA3, "U"},  {0xA4, "N"},  {0xA5, "N"}, {0xE1, "SS"},
  };
  for (const auto& [byte, letters] : kAccented) {
    if (byte == b) return letters;
  }
  if (b >= 'a' && b <= 'z') return std::string(1, static_cast<char>(b - 'a' + 'A'));
  if (b == ' ' || b == 0xFF) return "";
  return std::string(1, static_cast<char>(b));
}

std::string plain_fold(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) out += plain_fold_of(c);
  return out;
}

// The stored bytes of an album with these texts (blank-padded to their widths) and tape number.
struct Stored {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(AlbumRecord::kLength, ' ');
  Stored& set(const char* field, std::string_view text) {
    const AlbumField& f = *find_field(field);
    std::string padded(text.substr(0, f.width));
    padded.resize(f.width, ' ');
    std::copy(padded.begin(), padded.end(), bytes.begin() + static_cast<long>(f.offset));
    return *this;
  }
  Stored& tape(int16_t number) {
    put_int16(bytes.data() + album_layout::kTapenum, number);
    return *this;
  }
  static const AlbumField* find_field(std::string_view name) {
    for (const AlbumField& f : kAlbumFields) {
      if (name == f.name) return &f;
    }
    return nullptr;
  }
};

constexpr const AlbumField* kNameAndAlbum[] = {&album_field("NAME"), &album_field("ALBUM")};

TEST(FindMatch, EveryByteFoldsAsThePlainFold) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(find_fold(byte), plain_fold(byte)) << "byte " << b;
  }
  // Code page 437: o with diaeresis 0x94, ae 0x91, sharp s 0xE1.
  EXPECT_EQ(find_fold("Mot\x94rhead \x91sop Stra\xE1"
                      "e"),
            "MOTORHEADAESOPSTRASSE");
}

// Each byte between two letters, looked for as each other byte between the same letters: found
// exactly when the plain fold of the stored name holds that of the text (when the folds of the two
// bytes are one, and where a byte that folds to nothing lets the letters around it meet).
TEST(FindMatch, EveryByteIsFoundByEveryByteOfTheSameFold) {
  for (int stored = 0; stored < 256; ++stored) {
    const Stored album = Stored().set("NAME", std::string("Q") + static_cast<char>(stored) + "Z");
    for (int looked_for = 0; looked_for < 256; ++looked_for) {
      const std::string text = std::string("q") + static_cast<char>(looked_for) + "z";
      const AlbumMatcher matcher({find_fold(text)}, kNameAndAlbum);
      const std::string name = std::string("Q") + static_cast<char>(stored) + "Z";
      const bool held = plain_fold(name).find(plain_fold(text)) != std::string::npos;
      EXPECT_EQ(matcher.matches(album.bytes.data()), held)
          << "byte " << stored << " stored, " << looked_for << " looked for";
    }
  }
}

// Random fields of the alphabet's bytes, and texts taken from them or made up: the matcher says
// what the plain fold and std::string::find say.
void check_random_albums(const std::string& alphabet) {
  std::mt19937 rng(28);
  auto text_of = [&](size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) t += alphabet[rng() % alphabet.size()];
    return t;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string name = text_of(rng() % 31), album = text_of(rng() % 31);
    const Stored stored = Stored().set("NAME", name).set("ALBUM", album);
    std::string text = rng() % 2 || name.empty() ? text_of(1 + rng() % 4)
                                                 : name.substr(rng() % name.size(), 1 + rng() % 5);
    const std::string folded = plain_fold(text);
    if (folded.empty()) continue;  // blanks alone: find refuses such a text
    auto shown = [](std::string field) {  // without its trailing blanks, as find compares it
      field.resize(30, ' ');
      field.erase(field.find_last_not_of(' ') + 1);
      return plain_fold(field);
    };
    const bool expected = shown(name).find(folded) != std::string::npos ||
                          shown(album).find(folded) != std::string::npos;
    EXPECT_EQ(AlbumMatcher({find_fold(text)}, kNameAndAlbum).matches(stored.bytes.data()), expected)
        << "NAME \"" << name << "\" ALBUM \"" << album << "\" text \"" << text << "\"";
  }
}

// Both kinds of field: of capitals, digits and signs alone (searched as they stand), and with
// small and accented letters, the letters that fold to two, NUL, 0xFF and a control byte
// (compared through the fold).
TEST(FindMatch, AgreesWithThePlainFoldOnRandomAlbums) {
  check_random_albums("AB ES-1");
  check_random_albums(std::string("abAB eE\x82\x90\x91\x92\xE1sS\x8E\x84") + '\0' + "\xFF\x01");
}

TEST(FindMatch, LooksInTheFieldsGivenForAnyTextOrTheTapeNumber) {
  const Stored album = Stored()
                           .tape(4242)
                           .set("NAME", "ZERO BELLS BAND")
                           .set("ALBUM", std::string(30, '\xE1'))  // 30 letters, 60 folded
                           .set("ORDERNUM", "CS-61039");
  const AlbumField* const name[] = {&album_field("NAME")};
  const AlbumField* const with_order[] = {&album_field("NAME"), &album_field("ORDERNUM")};
  struct Case {
    std::vector<std::string> texts;
    std::span<const AlbumField* const> fields;
    std::optional<int16_t> tape;
    bool listed;
  };
  const Case cases[] = {
      {{"BELLS"}, name, {}, true},
      {{"BAND "}, name, {}, true},  // blanks are passed over, in the text and in the name
      {{"O B"}, name, {}, true},
      {{"ZEROBELLS"}, name, {}, true},
      {{"B ELLSB AND"}, name, {}, true},
      {{"61039"}, name, {}, false},
      {{"61039"}, with_order, {}, true},
      {{"S-6"}, with_order, {}, true},
      {{"cs-6 1039"}, with_order, {}, true},
      {{std::string(60, 'S')}, kNameAndAlbum, {}, true},   // the whole of the album name folded
      {{std::string(61, 'S')}, kNameAndAlbum, {}, false},  // one letter more than it holds
      {{"NOTHING", "ZERO"}, name, {}, true},               // the second of two texts
      {{"ZERO", "NOTHING"}, name, {}, true},
      {{"NOTHING", "NONE"}, name, {}, false},
      {{"NOTHING"}, name, 4242, true},  // the tape number alone
      {{"NOTHING"}, name, 4243, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> folded;
    for (const std::string& t : c.texts) folded.push_back(find_fold(t));
    EXPECT_EQ(AlbumMatcher(folded, c.fields, c.tape).matches(album.bytes.data()), c.listed)
        << c.texts.front() << (c.texts.size() > 1 ? ", " + c.texts.back() : "");
  }
}

}  // namespace
}  // namespace kv::tool
