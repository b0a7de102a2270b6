#include "tools/search_folding.h"

#include <array>

namespace kv::tool {
namespace {

// The accented letters of code page 437 and the plain capitals they are compared as.
struct Fold {
  unsigned char byte;
  const char* letters;
};
constexpr Fold kAccentedLetters[] = {
    {0x80, "C"}, {0x81, "U"}, {0x82, "E"}, {0x83, "A"},  {0x84, "A"},  {0x85, "A"}, {0x86, "A"},
    {0x87, "C"}, {0x88, "E"}, {0x89, "E"}, {0x8A, "E"},  {0x8B, "I"},  {0x8C, "I"}, {0x8D, "I"},
    {0x8E, "A"}, {0x8F, "A"}, {0x90, "E"}, {0x91, "AE"}, {0x92, "AE"}, {0x93, "O"}, {0x94, "O"},
    {0x95, "O"}, {0x96, "U"}, {0x97, "U"}, {0x98, "Y"},  {0x99, "O"},  {0x9A, "U"}, {0x9F, "F"},
    {0xA0, "A"}, {0xA1, "I"}, {0xA2, "O"}, {0xA3, "U"},  {0xA4, "N"},  {0xA5, "N"}, {0xE1, "SS"},
};

std::array<std::string, 256> make_folds() {
  std::array<std::string, 256> folds;
  for (int b = 0; b < 256; ++b) folds[b] = std::string(1, static_cast<char>(b));
  for (int b = 'a'; b <= 'z'; ++b) folds[b] = std::string(1, static_cast<char>(b - 'a' + 'A'));
  for (const Fold& f : kAccentedLetters) folds[f.byte] = f.letters;
  // Blanks are passed over, so that HRB3042 finds HRB 3042; 0xFF, code page 437's no-break
  // space, shows as one.
  folds[' '] = "";
  folds[0xFF] = "";
  return folds;
}

const std::array<std::string, 256>& folds() {
  static const std::array<std::string, 256> table = make_folds();
  return table;
}

}  // namespace

std::string_view folded_letters(unsigned char byte) {
  return folds()[byte];
}

void fold_into(std::string& out, std::string_view cp437) {
  const std::array<std::string, 256>& table = folds();
  out.clear();
  for (unsigned char c : cp437) out += table[c];
}

}  // namespace kv::tool
