/*
 * Counts copies per release, then spends one for each matching row.
 */
#include "tools/release_rule.h"

namespace kv::tool {

void ReleaseRule::held(uint32_t release) {
  ++copies_[release];
}

bool ReleaseRule::already_held(uint32_t release) {
  auto it = copies_.find(release);
  // A spent entry stays at zero, where another decrement would wrap.
  if (it == copies_.end() || it->second == 0) return false;
  --it->second;
  return true;
}

}  // namespace kv::tool
