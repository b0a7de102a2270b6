// Test support: a shell prefix that holds a command's address space to 256 MiB, so that a
// program that holds what it reads ends in std::bad_alloc instead of taking the machine's
// memory. Under AddressSanitizer, which reserves terabytes of shadow memory at its start, the
// prefix is empty: the bound is shown by the plain builds.
#pragma once

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_UNDER_ASAN 1
#endif
#endif

namespace kv::testing {

inline std::string address_space_bound() {
#ifdef KV_UNDER_ASAN
  return "";
#else
  return "ulimit -v 262144; ";
#endif
}

}  // namespace kv::testing
