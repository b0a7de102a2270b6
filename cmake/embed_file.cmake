# Writes a C++ source that holds the bytes of the file IN as `std::string_view NAME` in namespace kv.
# Used as: cmake -DIN=file -DOUT=file.cpp -DNAME=kSomething -P embed_file.cmake
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}"
  "// Generated from ${IN}; do not edit.\n"
  "#include <string_view>\n"
  "namespace kv {\n"
  "namespace {\n"
  "constexpr char kBytes[] = {${bytes} 0};\n"
  "}  // namespace\n"
  "extern const std::string_view ${NAME}(kBytes, sizeof kBytes - 1);\n"
  "}  // namespace kv\n")
