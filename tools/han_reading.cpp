#include "tools/han_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_lanes.h"
#include "platform/cp437.h"
#include "tools/csv.h"
#include "tools/japanese_text.h"

namespace kv::tool {
namespace {

// Kana and Han are written in UTF-8 with a first byte of 0xE3 or above: a row of Latin,
// Cyrillic or Greek text is told to hold neither without decoding it, and one of ASCII alone,
// as nearly every row, eight bytes at a time.
bool may_hold_kana_or_han(const std::string& text) {
  if (!lanes::any(text, ' ', [](uint64_t w) { return w & lanes::every(0x80); })) return false;
  for (unsigned char c : text) {
    if (c >= 0xE3) return true;
  }
  return false;
}

struct Holds {
  bool kana = false, han = false;
};

Holds holds(const std::vector<std::string>& fields) {
  Holds h;
  std::u32string code_points;
  for (const std::string& field : fields) {
    if (!may_hold_kana_or_han(field)) continue;
    cp437::decode_utf8(field, code_points);
    for (char32_t cp : code_points) {
      h.kana = h.kana || is_kana(cp);
      h.han = h.han || is_han(cp);
    }
  }
  return h;
}

const std::string& artist_of(const std::vector<std::string>& fields, int artist) {
  static const std::string none;
  if (artist < 0 || static_cast<size_t>(artist) >= fields.size()) return none;
  return fields[static_cast<size_t>(artist)];
}

}  // namespace

// The artists of every row of the file that holds kana, read from a description of the file of
// its own (the import's goes on from where it is). A row the reader cannot read ends it: the
// import tells of it when it comes to it.
void HanReadings::read_whole_file(int artist) {
  whole_file_read_ = true;
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;  // a pipe: the rows before count
  const int again = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_CLOEXEC);
  if (again < 0) return;
  later_rows_known_ = true;
  csv::Reader reader(again);
  for (bool header = true;; header = false) {
    ParseResult<const csv::Row*> row = reader.next();
    if (!row.ok() || !row.value()) break;
    if (!header && holds(row.value()->fields).kana) {
      artists_with_kana_.insert(artist_of(row.value()->fields, artist));
    }
  }
  ::close(again);
}

Spelling HanReadings::of_row(const std::vector<std::string>& fields, int artist) {
  const Holds row = holds(fields);
  const std::string& name = artist_of(fields, artist);
  if (row.kana) artists_with_kana_.insert(name);
  if (given_) return Spelling{.han = *given_};
  if (!row.han) return {};
  if (row.kana) {
    guess_ = "its Han read as Japanese: the row holds kana";
    return Spelling{.han = HanReading::kJapanese, .han_guess = guess_};
  }
  if (!name.empty() && !artists_with_kana_.contains(name) && !whole_file_read_) {
    read_whole_file(artist);
  }
  if (!name.empty() && artists_with_kana_.contains(name)) {
    guess_ = "its Han read as Japanese: another row of \"" + name + "\" holds kana";
    return Spelling{.han = HanReading::kJapanese, .han_guess = guess_};
  }
  guess_ = "its Han read as Chinese: " +
           (name.empty() ? std::string("the row holds no kana")
                         : "no row of \"" + name + "\"" + (later_rows_known_ ? "" : " before it") +
                               " holds kana") +
           "; --han japanese reads it as Japanese";
  return Spelling{.han = HanReading::kChinese, .han_guess = guess_};
}

}  // namespace kv::tool
