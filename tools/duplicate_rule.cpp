/*
 * Counts albums under a key of their stored bytes and uses up one count per matching row, so every
 * held() must precede the first already_held().
 */
#include "tools/duplicate_rule.h"

namespace kv::tool {

std::string DuplicateRule::key(const AlbumRecord& album) {
  std::string key;
  key.reserve(album.NAME.bytes.size() + album.ALBUM.bytes.size() + album.ORDERNUM.bytes.size());
  // Whole fields, 72 bytes together, need no separator: padding keeps "AB", "C" apart from "A",
  // "BC".
  key.append(album.NAME.view()).append(album.ALBUM.view()).append(album.ORDERNUM.view());
  return key;
}

void DuplicateRule::held(const AlbumRecord& album) {
  ++copies_[key(album)];
}

bool DuplicateRule::already_held(const AlbumRecord& album) {
  if (copies_.empty()) return false;
  auto it = copies_.find(key(album));
  // A used-up key stays at 0: with two copies held, the third matching row stops here.
  if (it == copies_.end() || it->second == 0) return false;
  --it->second;
  return true;
}

}  // namespace kv::tool
