#include "tools/find_match.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "platform/byte_lanes.h"
#include "tools/search_folding.h"

namespace kv::tool {
namespace {

// A byte folded: no letter (a blank, which find passes over), one letter or two.
struct Folded {
  uint8_t count;
  std::array<char, 2> letters;
};
constexpr size_t kMostLetters = 2;

// The folds of tools/search_folding, the one table of them, put in a form the scan reads in
// place.
std::array<Folded, 256> make_folds() {
  std::array<Folded, 256> folds{};
  for (int b = 0; b < 256; ++b) {
    const std::string_view letters = folded_letters(static_cast<unsigned char>(b));
    assert(letters.size() <= kMostLetters);
    folds[b] = {static_cast<uint8_t>(letters.size()),
                {letters.empty() ? '\0' : letters[0], letters.size() > 1 ? letters[1] : '\0'}};
  }
  return folds;
}
const std::array<Folded, 256> kFolds = make_folds();

// `bytes` folded into `out` (room for kMostLetters a byte); gives the letters written.
size_t fold_into(const uint8_t* bytes, size_t count, char* out) {
  char* at = out;
  for (size_t i = 0; i < count; ++i) {
    const Folded& f = kFolds[bytes[i]];
    at[0] = f.letters[0];
    at[1] = f.letters[1];
    at += f.count;
  }
  return static_cast<size_t>(at - out);
}

// The field's width without its trailing blanks, eight bytes at a time while they are blanks.
size_t shown_width(const uint8_t* bytes, size_t width) {
  constexpr uint64_t kBlanks = lanes::every(' ');
  uint64_t word;
  while (width >= 8 && (std::memcpy(&word, bytes + width - 8, 8), word == kBlanks)) width -= 8;
  while (width > 0 && bytes[width - 1] == ' ') --width;
  return width;
}

// Whether any byte of the text folds to another: a small letter (0x61 to 0x7A) or a byte past
// ASCII. In a lane below 0x80 adding 0x1F carries into the top bit from 0x61 on, adding 0x05 from
// 0x7B on, and neither into the next lane.
uint64_t folded_to_another(uint64_t w) {
  const uint64_t high = w & lanes::every(0x80);
  const uint64_t small = (w + lanes::every(0x1F)) & ~(w + lanes::every(0x05));
  return high | (small & lanes::every(0x80));
}

bool any_folded_to_another(std::string_view text) {
  return lanes::any(text, ' ', folded_to_another);
}

// Whether `text` stands in `field` from `at` on, blanks passed over: the bytes compared as they
// stand, for a field whose every other byte is its own fold.
bool plain_holds_at(const char* field, size_t width, size_t at, std::string_view text) {
  size_t next = 0;
  for (; at < width && next < text.size(); ++at) {
    if (field[at] == ' ') continue;
    if (field[at] != text[next]) return false;
    ++next;
  }
  return next == text.size();
}

// Whether `field` holds `text`, compared as they stand, blanks passed over: at each place that
// holds the text's first letter, the rest compared.
bool plain_holds(std::string_view field, std::string_view text) {
  if (text.size() > field.size()) return false;
  const size_t last = field.size() - text.size();
  for (size_t i = 0; i <= last; ++i) {
    if (field[i] == text[0] && plain_holds_at(field.data(), field.size(), i, text)) return true;
  }
  return false;
}

}  // namespace

std::string find_fold(std::string_view cp437) {
  std::string out(cp437.size() * kMostLetters, '\0');
  out.resize(fold_into(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size(), out.data()));
  return out;
}

AlbumMatcher::AlbumMatcher(std::vector<std::string> folded,
                           std::span<const AlbumField* const> fields, std::optional<int16_t> tape)
    : fields_(fields.begin(), fields.end()), tape_(tape) {
  assert(std::all_of(fields_.begin(), fields_.end(),
                     [](const AlbumField* f) { return f->kind == FieldKind::kText; }));
  for (std::string& letters : folded) {
    assert(!letters.empty());
    Needle& needle = needles_.emplace_back();
    for (int b = 0; b < 256; ++b) {
      const Folded& f = kFolds[b];
      for (uint8_t at = 0; at < f.count; ++at) {
        if (f.letters[at] == letters[0]) needle.starts[b] |= static_cast<uint8_t>(1u << at);
      }
    }
    needle.letters = std::move(letters);
  }
}

bool AlbumMatcher::matches(const uint8_t* record) const {
  if (tape_ && get_int16(record + album_layout::kTapenum) == *tape_) return true;
  for (const AlbumField* f : fields_) {
    for (const Needle& needle : needles_) {
      if (field_holds(needle, record + f->offset, f->width)) return true;
    }
  }
  return false;
}

// Whether the field as shown (without its trailing blanks) holds the needle. A field of capitals,
// digits and signs, as nearly every field is, is its own fold and is searched as it stands; any
// other is compared at each byte whose fold holds the needle's first letter, letter by letter
// from there.
// The field of eight bytes or more looked at a word at a time, the whole width: whether it holds
// the needle, blanks passed over, when every other byte is its own fold; nothing when one is
// not. A needle holds no blank, so that the field's trailing blanks never make a match.
std::optional<bool> AlbumMatcher::plain_field_holds(const Needle& needle, const uint8_t* bytes,
                                                    size_t width) {
  const std::string_view letters = needle.letters;
  const auto first = static_cast<uint8_t>(letters[0]);
  uint64_t words[4], others = 0;  // the words at 0, 8, 16 and width - 8 (the last may overlap)
  const size_t count = (width + 7) / 8;
  assert(width >= 8 && count <= std::size(words));
  for (size_t k = 0; k < count; ++k) {
    std::memcpy(&words[k], bytes + std::min(8 * k, width - 8), 8);
    others |= folded_to_another(words[k]);
  }
  if (others != 0) return std::nullopt;
  if (letters.size() > width) return false;
  const size_t last = width - letters.size();  // the last place a match may begin
  const auto second = static_cast<uint8_t>(letters.size() > 1 ? letters[1] : 0);
  for (size_t k = 0; k < count; ++k) {
    const size_t at = std::min(8 * k, width - 8);
    // The places that hold the first letter, and the second after it or a blank, which is
    // passed over: the word's bytes moved one lane down, the byte after the word in the top lane.
    uint64_t marks = lanes::equal(words[k], first);
    if (letters.size() > 1) {
      const uint64_t after = at + 8 < width ? bytes[at + 8] : 0;
      const uint64_t next = (words[k] >> 8) | (after << 56);
      marks &= lanes::equal(next, second) | lanes::equal(next, ' ');
    }
    for (; marks != 0; marks &= marks - 1) {
      const size_t i = at + static_cast<size_t>(__builtin_ctzll(marks)) / 8;
      if (i > last) continue;
      if (std::memcmp(bytes + i, letters.data(), letters.size()) == 0 ||
          plain_holds_at(reinterpret_cast<const char*>(bytes), width, i, letters)) {
        return true;
      }
    }
  }
  return false;
}

bool AlbumMatcher::field_holds(const Needle& needle, const uint8_t* bytes, size_t width) {
  if (width >= 8) {
    if (const std::optional<bool> plain = plain_field_holds(needle, bytes, width)) return *plain;
  }
  const std::string& letters = needle.letters;
  const size_t shown = shown_width(bytes, width);
  const std::string_view field(reinterpret_cast<const char*>(bytes), shown);
  if (!any_folded_to_another(field)) return plain_holds(field, letters);
  for (size_t i = 0; i < shown; ++i) {
    const uint8_t starts = needle.starts[bytes[i]];
    if (starts == 0) continue;
    for (size_t first = 0; first < kMostLetters; ++first) {
      if ((starts & (1u << first)) == 0) continue;
      size_t next = 0;
      for (size_t at = i, from = first; next < letters.size() && at < shown; ++at, from = 0) {
        const Folded& f = kFolds[bytes[at]];
        while (from < f.count && next < letters.size() && f.letters[from] == letters[next]) {
          ++from;
          ++next;
        }
        if (next < letters.size() && from < f.count) break;  // a letter that differs
      }
      if (next == letters.size()) return true;
    }
  }
  return false;
}

}  // namespace kv::tool
