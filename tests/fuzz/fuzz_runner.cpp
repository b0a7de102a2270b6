// The fuzz target without libFuzzer: the valid files, then a fixed number of random mutations
// of them (bytes flipped or overwritten, runs copied, the file cut or lengthened). Run by ctest
// with every compiler; the libFuzzer build runs the same target with coverage guidance.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/fuzz/file_fuzz_target.h"

namespace {

std::string mutate(std::string input, std::mt19937& rng) {
  int changes = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < changes && input.size() > 1; ++i) {
    size_t at = 1 + rng() % (input.size() - 1);
    switch (rng() % 6) {
      case 0:
        input[at] = static_cast<char>(input[at] ^ (1u << (rng() % 8)));
        break;
      case 1:
        input[at] = static_cast<char>(rng());
        break;
      case 2:
        input.resize(at);
        break;
      case 3:
        input.append(rng() % 5000, static_cast<char>(rng()));
        break;
      case 4: {
        size_t from = 1 + rng() % (input.size() - 1);
        size_t length = std::min<size_t>(rng() % 64, input.size() - std::max(at, from));
        input.replace(at, length, input.substr(from, length));
        break;
      }
      default:
        input[at] = static_cast<char>(rng() % 2 ? 0 : 0xFF);
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-corpus") {
    for (size_t f = 0; f < 4; ++f) {
      std::string path = std::string(argv[2]) + "/seed" + std::to_string(f);
      std::FILE* out = std::fopen(path.c_str(), "wb");
      if (!out) return 1;
      std::string seed = kv::fuzz::seed_input(f);
      std::fwrite(seed.data(), 1, seed.size(), out);
      std::fclose(out);
    }
    return 0;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 3000;
  std::mt19937 rng(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u);
  for (size_t f = 0; f < 4; ++f) {
    std::string seed = kv::fuzz::seed_input(f);
    kv::fuzz::run_one(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
  }
  for (int i = 0; i < runs; ++i) {
    std::string input = mutate(kv::fuzz::seed_input(rng() % 4), rng);
    kv::fuzz::run_one(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  std::printf("%d mutated catalogues run\n", runs);
  return 0;
}
