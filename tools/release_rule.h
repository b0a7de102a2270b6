// A later import of a collection skips the albums it holds by their release, whatever was changed
// in them on the form since. Before an import, the albums held are counted by the release of the
// collection each is a copy of (KVTRACK.RID, data/release_ids.h); a row of a collection export
// whose release_id is one of them is skipped, for as many rows as the catalogue holds copies of
// it, and counted with the rows the duplicate rule skips (tools/duplicate_rule.h), as that rule
// counts copies: two copies of one release are two albums, and a copy bought since comes in. An
// album deleted on the form keeps its release held: the deletion is a change made in the
// program, which no later import undoes.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace kv::tool {

class ReleaseRule {
 public:
  // An album the catalogue holds, or held and deleted, imported as a copy of `release`.
  void held(uint32_t release);
  // Whether a row of `release` is a copy the catalogue holds, of those not yet matched by an
  // earlier row; a copy it matches is taken.
  bool already_held(uint32_t release);

 private:
  std::unordered_map<uint32_t, uint32_t> copies_;
};

}  // namespace kv::tool
