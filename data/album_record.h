// The album record and the control record, byte for byte as they stand in the files.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/bytes.h"
#include "platform/trim.h"

namespace kv {

// A fixed-width code page 437 text field, blank-filled on the right, with no terminator.
template <size_t N>
struct Text {
  std::array<char, N> bytes;

  Text() { bytes.fill(' '); }
  Text(std::string_view s) { assign(s); }  // NOLINT: texts are written as literals everywhere
  void assign(std::string_view s) {
    bytes.fill(' ');
    std::memcpy(bytes.data(), s.data(), s.size() < N ? s.size() : N);
  }
  void clear() { bytes.fill(' '); }
  std::string_view view() const { return {bytes.data(), N}; }
  std::string str() const { return std::string(view()); }
  // Without the trailing blanks.
  std::string_view trimmed() const { return trim(view()); }
  bool blank() const { return trimmed().empty(); }
  static constexpr size_t size() { return N; }
  char* data() { return bytes.data(); }
  const char* data() const { return bytes.data(); }
  bool operator==(const Text&) const = default;
};

// Blank-padded comparison of a text with a word: the shorter counts as filled with blanks.
template <size_t N>
bool equals_padded(const Text<N>& text, std::string_view word) {
  return text == Text<N>(word);
}

struct AlbumRecord {
  static constexpr size_t kLength = 77;

  int16_t TAPENUM = 0;
  Text<30> NAME;
  Text<30> ALBUM;
  Text<12> ORDERNUM;
  int16_t YEARREL = 0;
  Text<1> REORDER;

  bool operator==(const AlbumRecord&) const = default;
};

// The tape numbers the form can show and ADD gives: the Tape Number field has no sign, 0 is no
// number, and LASTTAPE + 1 must stay a 16-bit number. A catalogue holds at most 32,767 albums.
inline constexpr int16_t kFirstTapeNumber = 1;
inline constexpr int16_t kLastTapeNumber = 32767;

// How a field's bytes hold its value.
enum class FieldKind : uint8_t {
  kNumber,  // a 16-bit signed integer, low byte first
  kText,    // code page 437, blank-filled on the right
};

// What the writers that take text from outside (import) make of a text field's letters a to z.
enum class Capitals : uint8_t {
  kAsGiven,
  kUnlessKept,  // A to Z, as the form's upper-case fields store them, unless the case is kept
  kAlways,
};

// One field of the album record: where it stands in the stored bytes, what it holds, the rules
// every writer holds its value to, and where it lives in an AlbumRecord. The writers, readers and
// tools walk kAlbumFields rather than name the fields one by one.
struct AlbumField {
  const char* name;  // the record's own name for it: the CSV header's, the messages'
  size_t offset;     // in the stored record
  size_t width;      // bytes
  FieldKind kind;
  const char* noun;       // what a value of it is called in a message, with its article
  bool required = false;  // a text that must not be blank
  Capitals capitals = Capitals::kAsGiven;  // a text's letters, when taken from outside
  std::string_view choices = {};           // a one-letter text: one of these, or blank
  // A text the form never leaves blank: what the writers that take text from outside store where
  // they are given none, as the form's menu stores one of its choices.
  std::string_view when_none = {};
  int lowest = 0, highest = 0;                      // a number's range
  int16_t AlbumRecord::*number = nullptr;           // kNumber: the member
  std::span<char> (*text)(AlbumRecord&) = nullptr;  // kText: the member's bytes

  int16_t number_in(const AlbumRecord& r) const { return r.*number; }
  int16_t& number_in(AlbumRecord& r) const { return r.*number; }
  std::span<char> text_in(AlbumRecord& r) const { return text(r); }
  // Reads only: the member is not written through the span.
  std::string_view text_in(const AlbumRecord& r) const {
    const std::span<char> bytes = text(const_cast<AlbumRecord&>(r));
    return {bytes.data(), bytes.size()};
  }
  // Without the trailing blanks.
  std::string_view trimmed_in(const AlbumRecord& r) const { return trim(text_in(r)); }
};

template <auto Member>
std::span<char> text_member(AlbumRecord& r) {
  return (r.*Member).bytes;
}

// The album record field by field, in the order of its bytes.
inline constexpr AlbumField kAlbumFields[] = {
    {.name = "TAPENUM",
     .offset = 0,
     .width = 2,
     .kind = FieldKind::kNumber,
     .noun = "a tape number",
     .lowest = kFirstTapeNumber,
     .highest = kLastTapeNumber,
     .number = &AlbumRecord::TAPENUM},
    {.name = "NAME",
     .offset = 2,
     .width = 30,
     .kind = FieldKind::kText,
     .noun = "a group name",
     .required = true,
     .capitals = Capitals::kUnlessKept,
     .text = text_member<&AlbumRecord::NAME>},
    {.name = "ALBUM",
     .offset = 32,
     .width = 30,
     .kind = FieldKind::kText,
     .noun = "an album name",
     .required = true,
     .capitals = Capitals::kUnlessKept,
     .text = text_member<&AlbumRecord::ALBUM>},
    {.name = "ORDERNUM",
     .offset = 62,
     .width = 12,
     .kind = FieldKind::kText,
     .noun = "an order number",
     .capitals = Capitals::kUnlessKept,
     .text = text_member<&AlbumRecord::ORDERNUM>},
    {.name = "YEARREL",
     .offset = 74,
     .width = 2,
     .kind = FieldKind::kNumber,
     .noun = "a number",
     .lowest = -32768,
     .highest = 32767,
     .number = &AlbumRecord::YEARREL},
    {.name = "REORDER",
     .offset = 76,
     .width = 1,
     .kind = FieldKind::kText,
     .noun = "a reorder mark",
     .capitals = Capitals::kAlways,
     .choices = "YN",
     .when_none = "N",
     .text = text_member<&AlbumRecord::REORDER>},
};

// The field of that name, found as the program is compiled: a name not in the table does not
// compile.
consteval const AlbumField& album_field(std::string_view name) {
  for (const AlbumField& f : kAlbumFields) {
    if (name == f.name) return f;
  }
  throw "no such album field";
}

// The fields given none filled as the form would have stored them (`when_none`).
inline void fill_when_none(AlbumRecord& r) {
  for (const AlbumField& f : kAlbumFields) {
    if (f.when_none.empty() || !f.trimmed_in(r).empty()) continue;
    const std::span<char> text = f.text_in(r);
    std::memcpy(text.data(), f.when_none.data(), std::min(f.when_none.size(), text.size()));
  }
}

// The fields stand side by side from byte 0 to the record's length, each a number of two bytes
// or a text.
constexpr bool fields_fill(std::span<const AlbumField> fields, size_t length) {
  size_t at = 0;
  for (const AlbumField& f : fields) {
    if (f.offset != at || f.width == 0 || (f.kind == FieldKind::kNumber && f.width != 2)) {
      return false;
    }
    at += f.width;
  }
  return at == length;
}
static_assert(fields_fill(kAlbumFields, AlbumRecord::kLength));

// A layout of the album record: its version, its length and its fields. The version is the
// one KVTRACK.DAT's header carries (FileDeclaration::layout), apart from the file's own format
// version: a change of the record makes it one higher and keeps the layout before it in
// kEarlierAlbumLayouts, and repair carries the records of a file in that layout over to this one
// (data/record_carry_over.h); import takes a CSV of its fields.
struct RecordLayout {
  uint16_t version;
  uint16_t length;
  std::span<const AlbumField> fields;
};
inline constexpr RecordLayout kAlbumLayout{
    .version = 1, .length = AlbumRecord::kLength, .fields = kAlbumFields};
// None yet: every KIVOTRACK so far has stored the album in kAlbumLayout.
inline constexpr std::span<const RecordLayout> kEarlierAlbumLayouts{};

struct ControlRecord {
  static constexpr size_t kLength = 2;
  static constexpr uint16_t kLayout = 1;  // the version of this layout, in CONTROL.DAT's header
  int16_t LASTTAPE = 0;
  bool operator==(const ControlRecord&) const = default;
};

// The offsets the keys and the readers of stored bytes use, from the table.
namespace album_layout {
constexpr size_t kTapenum = album_field("TAPENUM").offset;
constexpr size_t kName = album_field("NAME").offset;
constexpr size_t kAlbum = album_field("ALBUM").offset;
}  // namespace album_layout

inline void put_int16(uint8_t* p, int16_t v) {
  bytes::put16(p, static_cast<uint16_t>(v));
}
inline int16_t get_int16(const uint8_t* p) {
  return static_cast<int16_t>(bytes::get16(p));
}

inline void encode(const AlbumRecord& r, uint8_t* out) {
  for (const AlbumField& f : kAlbumFields) {
    if (f.kind == FieldKind::kNumber) {
      put_int16(out + f.offset, f.number_in(r));
    } else {
      std::memcpy(out + f.offset, f.text_in(r).data(), f.width);
    }
  }
}

inline AlbumRecord decode_album(const uint8_t* in) {
  AlbumRecord r;
  for (const AlbumField& f : kAlbumFields) {
    if (f.kind == FieldKind::kNumber) {
      f.number_in(r) = get_int16(in + f.offset);
    } else {
      std::memcpy(f.text_in(r).data(), in + f.offset, f.width);
    }
  }
  return r;
}

inline void encode(const ControlRecord& r, uint8_t* out) {
  put_int16(out, r.LASTTAPE);
}
inline ControlRecord decode_control(const uint8_t* in) {
  return {get_int16(in)};
}

}  // namespace kv
