// CRC-32 (the IEEE polynomial), guarding each record slot, file header and key page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

uint32_t crc32(const void* data, size_t length);

}  // namespace kv
