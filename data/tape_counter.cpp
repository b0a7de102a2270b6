/*
 * Finds the highest and the lowest free tape number from the tape key, and raises the counter
 * stored in record 1 of the control file. During a recovery CounterRaise gathers the highest tape
 * among the records kept and hands it on in before_clean.
 */
#include "data/tape_counter.h"

#include "data/album_record.h"
#include "engine/bytes.h"
#include "engine/keyed_file.h"

namespace kv {

void CounterRaise::kept(const std::vector<uint8_t>& record) {
  int16_t tape = get_int16(record.data() + album_layout::kTapenum);
  // The first record is taken whatever its number, as there is no highest yet.
  if (!highest_ || tape > *highest_) highest_ = tape;
}

void CounterRaise::before_clean() {
  if (highest_) raise_(*highest_);
}

bool raise_stored_counter(KeyedFile& control, int16_t tape, const char* stage, SyncGroup* group) {
  DataFile& data = control.data();
  std::vector<uint8_t> record;
  if (data.held() < 1 || data.read(1, record) != SlotStatus::kLive) return false;
  // The counter never goes down: with 500 stored, a tape of 480 returns false and writes nothing.
  if (get_int16(record.data()) >= tape) return false;
  ReadersHeldOut writing(data, stage);
  put_int16(record.data(), tape);
  data.rewrite(1, record, stage);
  if (group) {
    data.sync_with(*group, stage);
  } else {
    data.sync(stage);
  }
  return true;
}

int16_t tape_of_entry(const uint8_t* entry) {
  return bytes::get16_ordered(entry);
}

namespace {

int16_t tape_of(const std::string& entry) {
  return tape_of_entry(reinterpret_cast<const uint8_t*>(entry.data()));
}

std::string tape_value(int16_t tape) {
  std::string value(2, '\0');
  bytes::put16_ordered(reinterpret_cast<uint8_t*>(value.data()), tape);
  return value;
}

}  // namespace

std::optional<int16_t> highest_tape_held(KeyIndex& tape_key) {
  auto last = tape_key.last();
  if (!last) return std::nullopt;
  return tape_of(*last);
}

std::optional<int16_t> lowest_free_tape(KeyIndex& tape_key) {
  // An int, so counting past 32,767 cannot wrap. Entries come in ascending order, so the first one
  // above `wanted` proves a gap: from 5, with 5, 6 and 8 held, the answer is 7.
  int wanted = kFirstTapeNumber;
  for (auto entry = tape_key.at_or_after(make_entry(tape_value(kFirstTapeNumber), 0));
       entry && wanted <= kLastTapeNumber; entry = tape_key.after(*entry)) {
    const int16_t held = tape_of(*entry);
    if (held > wanted) break;
    if (held == wanted) ++wanted;
  }
  if (wanted > kLastTapeNumber) return std::nullopt;
  return static_cast<int16_t>(wanted);
}

}  // namespace kv
