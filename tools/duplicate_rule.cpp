/*
 * Counts catalogue albums per key, then lets each matching row use up one; albums counted after a
 * row was asked about cannot match it.
 */
#include "tools/duplicate_rule.h"

namespace kv::tool {

std::string DuplicateRule::key(const AlbumRecord& album) {
  std::string key;
  key.reserve(album.NAME.bytes.size() + album.ALBUM.bytes.size() + album.ORDERNUM.bytes.size());
  key.append(album.NAME.view()).append(album.ALBUM.view()).append(album.ORDERNUM.view());
  return key;
}

void DuplicateRule::held(const AlbumRecord& album) {
  ++copies_[key(album)];
}

bool DuplicateRule::take(const AlbumRecord& album) {
  auto it = copies_.find(key(album));
  if (it == copies_.end() || it->second == 0) return false;
  // A count of 0 stays in the map, so holds_none() remains false once every copy is matched.
  --it->second;
  return true;
}

// The earlier spelling is tried only when the present one takes nothing, so a row uses up one copy
// at most.
bool DuplicateRule::already_held(const AlbumRecord& album,
                                 const std::optional<AlbumRecord>& previous_spelling) {
  if (copies_.empty()) return false;
  return take(album) || (previous_spelling && take(*previous_spelling));
}

}  // namespace kv::tool
