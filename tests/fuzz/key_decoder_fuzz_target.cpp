// Fuzz target over the terminal key decoder, bytes in and keys out: whatever the bytes, the
// decoder ends with every byte taken, and the keys do not depend on how the bytes were split
// into reads (the first byte of the input chooses the split and the terminal family).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

using kv::KeyDecoder;

// Takes every key the buffered bytes give without waiting for more.
void drain(KeyDecoder& decoder, std::vector<int>& keys) {
  for (size_t guard = 0;; ++guard) {
    if (guard > 1u << 20) std::abort();  // a decoder that never stops giving keys
    KeyDecoder::Step step = decoder.next();
    if (step.status != KeyDecoder::Status::kKey) return;
    keys.push_back(step.code);
  }
}

// Feeds the bytes in reads of `chunk` bytes, then lets the Esc timeout expire until empty.
std::vector<int> decode(std::string_view bytes, size_t chunk, kv::TerminalFamily family) {
  KeyDecoder decoder(family);
  std::vector<int> keys;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    decoder.feed(bytes.substr(at, chunk));
    drain(decoder, keys);
  }
  for (size_t guard = 0; !decoder.empty(); ++guard) {
    if (guard > bytes.size() + 1) std::abort();  // expire() must take something each time
    KeyDecoder::Step step = decoder.expire();
    if (step.status == KeyDecoder::Status::kKey) keys.push_back(step.code);
    drain(decoder, keys);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto family = (data[0] & 0x80) ? kv::TerminalFamily::kLinux : kv::TerminalFamily::kXterm;
  const size_t chunk = 1 + (data[0] & 0x0F);
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto whole = decode(bytes, bytes.size() + 1, family);
  auto split = decode(bytes, chunk, family);
  if (whole != split) std::abort();
  return 0;
}
