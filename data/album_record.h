// The album record and the control record, byte for byte as they stand in the files.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
  std::string_view trimmed() const {
    size_t n = N;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return {bytes.data(), n};
  }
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

struct ControlRecord {
  static constexpr size_t kLength = 2;
  int16_t LASTTAPE = 0;
  bool operator==(const ControlRecord&) const = default;
};

// Field offsets in the stored 77 bytes.
namespace album_layout {
constexpr size_t kTapenum = 0;
constexpr size_t kName = 2;
constexpr size_t kAlbum = 32;
constexpr size_t kOrdernum = 62;
constexpr size_t kYearrel = 74;
constexpr size_t kReorder = 76;
}  // namespace album_layout

inline void put_int16(uint8_t* p, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}
inline int16_t get_int16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline void encode(const AlbumRecord& r, uint8_t* out) {
  using namespace album_layout;
  put_int16(out + kTapenum, r.TAPENUM);
  std::memcpy(out + kName, r.NAME.data(), 30);
  std::memcpy(out + kAlbum, r.ALBUM.data(), 30);
  std::memcpy(out + kOrdernum, r.ORDERNUM.data(), 12);
  put_int16(out + kYearrel, r.YEARREL);
  out[kReorder] = static_cast<uint8_t>(r.REORDER.bytes[0]);
}

inline AlbumRecord decode_album(const uint8_t* in) {
  using namespace album_layout;
  AlbumRecord r;
  r.TAPENUM = get_int16(in + kTapenum);
  std::memcpy(r.NAME.data(), in + kName, 30);
  std::memcpy(r.ALBUM.data(), in + kAlbum, 30);
  std::memcpy(r.ORDERNUM.data(), in + kOrdernum, 12);
  r.YEARREL = get_int16(in + kYearrel);
  r.REORDER.bytes[0] = static_cast<char>(in[kReorder]);
  return r;
}

inline void encode(const ControlRecord& r, uint8_t* out) {
  put_int16(out, r.LASTTAPE);
}
inline ControlRecord decode_control(const uint8_t* in) {
  return {get_int16(in)};
}

}  // namespace kv
