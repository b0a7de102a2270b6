// Integers in file bytes: little-endian, big-endian, and in key order. Every integer the files
// hold is coded and decoded here.
#pragma once

#include <cstdint>

namespace kv::bytes {

inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put64(uint8_t* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline uint64_t get64(const uint8_t* p) {
  return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32);
}
// Big-endian, so that byte order is number order.
inline void put16be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline uint16_t get16be(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void put32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline uint32_t get32be(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t get64be(const uint8_t* p) {
  return (static_cast<uint64_t>(get32be(p)) << 32) | get32be(p + 4);
}
// A signed 16-bit integer in key order: big-endian with its sign bit turned over, so that plain
// unsigned byte order is number order, the negative numbers first.
inline void put16_ordered(uint8_t* p, int16_t v) {
  put16be(p, static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000));
}
inline int16_t get16_ordered(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(get16be(p) ^ 0x8000));
}

}  // namespace kv::bytes
