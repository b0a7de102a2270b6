// A layout of the album record that a later release could bring: the record of today and, after
// it, a 20-byte text, as the next layout of KVTRACK.DAT. The tests of a change of layout declare
// it and run the programs' own code (the program's run, check, repair, the readers), so that the
// real record keeps its 77 bytes and its one layout.
#pragma once

#include <algorithm>
#include <array>

#include "data/album_record.h"
#include "data/declarations.h"

namespace kv::testing {

// The record's fields as they are, whatever they are, then a text of the test's own (named so
// that no real field of a later layout meets it).
constexpr uint16_t kLongerLength = AlbumRecord::kLength + 20;
constexpr AlbumField kAppended{.name = "APPENDED",
                               .offset = AlbumRecord::kLength,
                               .width = 20,
                               .kind = FieldKind::kText,
                               .noun = "a text"};
constexpr auto kLongerFields = [] {
  std::array<AlbumField, std::size(kAlbumFields) + 1> fields{};
  std::ranges::copy(kAlbumFields, fields.begin());
  fields.back() = kAppended;
  return fields;
}();
static_assert(fields_fill(kLongerFields, kLongerLength));
constexpr RecordLayout kLongerLayout{
    .version = kAlbumLayout.version + 1, .length = kLongerLength, .fields = kLongerFields};
// The layouts before it: the one every catalogue so far holds.
constexpr RecordLayout kBeforeLonger[] = {kAlbumLayout};

// KVTRACK.DAT declared in the longer layout, as the program, check, repair and the readers take
// it: this program's declaration (its name, keys, set-aside file) with the layout's length and
// version.
struct LongerAlbumFile {
  LongerAlbumFile() : declaration(album_file_declaration()) {
    declaration.record_length = kLongerLayout.length;
    declaration.layout = kLongerLayout.version;
  }
  FileDeclaration declaration;
  const AlbumFileLayout layout{declaration, kLongerLayout, kBeforeLonger};
};

}  // namespace kv::testing
