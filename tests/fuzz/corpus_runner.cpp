// A fuzz target without libFuzzer: every file of its corpus directory, then a fixed number of
// random mutations of them (bytes flipped or overwritten, runs copied or repeated, the input
// cut). Run by ctest with every compiler; the libFuzzer build runs the same target with
// coverage guidance.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string mutate(std::string input, std::mt19937& rng) {
  const int changes = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < changes; ++i) {
    if (input.empty()) input.push_back(static_cast<char>(rng()));
    const size_t at = rng() % input.size();
    switch (rng() % 5) {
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
        input.insert(at, input.substr(rng() % input.size(), rng() % 16));
        break;
      default:
        input.insert(at, std::string(rng() % 300, static_cast<char>(rng())));
    }
  }
  return input;
}

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY [MUTATIONS]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) return 1;
  for (const auto& s : seeds) run(s);
  const int mutations = argc > 2 ? std::atoi(argv[2]) : 20000;
  std::mt19937 rng(1);
  for (int i = 0; i < mutations; ++i) run(mutate(seeds[rng() % seeds.size()], rng));
  std::printf("%zu seeds and %d mutations run\n", seeds.size(), mutations);
  return 0;
}
