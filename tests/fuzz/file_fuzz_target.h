// The fuzz target over catalogue files, shared by the libFuzzer build and the plain runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kv::fuzz {

// The four files of a small valid catalogue.
const std::map<std::string, std::string>& seed_files();
// A valid input: the selector byte of `file` (0 to 3) and that file's bytes.
std::string seed_input(size_t file);
void run_one(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
