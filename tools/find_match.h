// Which albums `kvtrack-util find` lists, told from a record's stored bytes as they are read: no
// album decoded, no string made for one. Letters are compared as find folds them
// (tools/search_folding.h: in capitals and without their accents, e, E, é and É one letter, æ
// and Æ AE and ß SS, blanks passed over, so that HRB3042 finds HRB 3042), through one table of
// the 256 bytes of code page 437, in place: a field's bytes are passed over until one whose fold
// holds a text's first letter, and only from there compared letter by letter. This is the one
// test find puts an album to.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/album_record.h"

namespace kv::tool {

// `cp437` as find compares it (tools/search_folding.h).
std::string find_fold(std::string_view cp437);

class AlbumMatcher {
 public:
  // An album is listed when one of `fields` (text fields of kAlbumFields), without its trailing
  // blanks and folded, holds one of `folded` (texts folded by find_fold, none empty), or when
  // its tape number is `tape`.
  AlbumMatcher(std::vector<std::string> folded, std::span<const AlbumField* const> fields,
               std::optional<int16_t> tape = std::nullopt);

  // `record`: AlbumRecord::kLength stored bytes.
  bool matches(const uint8_t* record) const;

 private:
  // A text looked for, and where in a byte's fold its first letter may stand: bit 0 the fold's
  // first letter, bit 1 its second.
  struct Needle {
    std::string letters;
    std::array<uint8_t, 256> starts{};
  };
  static bool field_holds(const Needle& needle, const uint8_t* bytes, size_t width);
  static std::optional<bool> plain_field_holds(const Needle& needle, const uint8_t* bytes,
                                               size_t width);

  std::vector<Needle> needles_;
  std::vector<const AlbumField*> fields_;
  std::optional<int16_t> tape_;
};

}  // namespace kv::tool
