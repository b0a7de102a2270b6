// LASTTAPE on disk never stays below a tape number held: a run killed between an ADD and the
// rewrite of CONTROL.DAT must not leave the next ADD offered a number already held. These are
// the two pieces every writer of albums uses for that.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/data_file.h"
#include "engine/key_index.h"

namespace kv {

class KeyedFile;

// The highest tape number among the records a recovery of the album file keeps, handed to
// `raise` before the file counts as closed cleanly again.
class CounterRaise : public RecoveryObserver {
 public:
  explicit CounterRaise(std::function<void(int16_t)> raise) : raise_(std::move(raise)) {}
  void kept(const std::vector<uint8_t>& record) override;
  void before_clean() override;

 private:
  std::function<void(int16_t)> raise_;
  std::optional<int16_t> highest_;
};

// Raises record 1 of CONTROL.DAT to `tape` when it is below and syncs it, or leaves it to be
// synced with `group`'s files when one is given. A control file without a live record 1 is left
// alone (the form meets that where it reads it); a failure to write it is a FileError. True when
// it was raised.
bool raise_stored_counter(KeyedFile& control, int16_t tape, const char* stage,
                          SyncGroup* group = nullptr);

// TAPEKEY's value back as the tape number: 16 bits in key order (engine/bytes.h).
int16_t tape_of_entry(const uint8_t* entry);

// The highest tape number held: TAPEKEY's last entry, one descent.
std::optional<int16_t> highest_tape_held(KeyIndex& tape_key);

// The lowest tape number from 1 to 32,767 that no album holds, walking TAPEKEY from 1; nothing
// when every one is held.
std::optional<int16_t> lowest_free_tape(KeyIndex& tape_key);

}  // namespace kv
