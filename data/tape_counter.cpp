#include "data/tape_counter.h"

#include "data/album_record.h"
#include "data/keyed_file.h"

namespace kv {

void CounterRaise::kept(const std::vector<uint8_t>& record) {
  int16_t tape = get_int16(record.data() + album_layout::kTapenum);
  if (!highest_ || tape > *highest_) highest_ = tape;
}

void CounterRaise::before_clean() {
  if (highest_) raise_(*highest_);
}

bool raise_stored_counter(KeyedFile& control, int16_t tape, const char* stage) {
  DataFile& data = control.data();
  std::vector<uint8_t> record;
  if (data.held() < 1 || data.read(1, record) != SlotStatus::kLive) return false;
  if (get_int16(record.data()) >= tape) return false;
  ReadersHeldOut writing(data, stage);
  put_int16(record.data(), tape);
  data.rewrite(1, record, stage);
  data.sync(stage);
  return true;
}

}  // namespace kv
