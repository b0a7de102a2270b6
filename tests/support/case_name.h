// Test support: names parameterised cases after what PrintTo writes for their parameter, as gtest
// names allow: letters and digits kept, a character beyond ASCII as U and its code point in hex,
// every run of other characters one '_', a minus sign before a number an 'm'
// ("\"HELLO\" Ctrl-Y Enter" is HELLO_Ctrl_Y_Enter, "AB€" AB_U20AC, -5 m5; nothing at all is
// "empty"). Given to INSTANTIATE_TEST_SUITE_P it names the ctest test as well: short, and the same
// in every build.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace kv::testing {

struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return name_of(::testing::PrintToString(info.param));
  }

  static std::string name_of(const std::string& text) {
    std::string name;
    bool gap = false;
    auto add = [&](const std::string& part) {
      if (gap && !name.empty()) name += '_';
      name += part;
      gap = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
      auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0xC0) {
        gap = true;
        add(code_point(text, i));
        gap = true;
      } else if (std::isalnum(c)) {
        add(std::string(1, static_cast<char>(c)));
      } else if (c == '-' && (i == 0 || text[i - 1] == ' ') && i + 1 < text.size() &&
                 std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        add("m");
      } else {
        gap = true;  // punctuation, blanks, and the continuation bytes of a character
      }
    }
    return name.empty() ? "empty" : name;
  }

 private:
  // "U" and the hex code point of the UTF-8 character that starts at `at`.
  static std::string code_point(const std::string& text, size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    unsigned long cp = lead & (0x7F >> length);
    for (int k = 1; k < length && at + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U%04lX", cp);
    return hex;
  }
};

}  // namespace kv::testing
