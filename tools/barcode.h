// A barcode's bars, for a printed page to draw: Code 128 encoded by libzint, the free barcode
// encoder the distributions package, in a module of the tool's own, libkvtrack-barcode.so, loaded
// the first time labels are made: no other command maps libzint. What the module gives is the
// symbol's bars in modules (the width of its narrowest bar), which the page scales to its own
// module width; its quiet zones are the page's to keep clear.
#pragma once

#include <string_view>
#include <vector>

#include "platform/parse_result.h"

namespace kv::tool::barcode {

// One bar, `x` modules from the left edge of the symbol's first bar, `width` modules wide.
struct Bar {
  int x, width;
  bool operator==(const Bar&) const = default;
};

// A one-row symbol: its bars, left to right, and its width in modules from the first bar's left
// edge to the last bar's right edge (without its quiet zones).
struct Symbol {
  int modules = 0;
  std::vector<Bar> bars;
};

// Code 128 of `text` (its digits are set in code set C, two to a symbol character), or why
// there is none: the module that could not be loaded, or libzint's words.
ParseResult<Symbol> code128(std::string_view text);

// Whether this build makes barcodes (its module was built).
bool available();
// The module loaded, or why it cannot be: asked before a document is begun, so that a tool
// without its module writes nothing.
ParseResult<void> loaded();

}  // namespace kv::tool::barcode

// The module's entry point, found by name: a pointer to its code128.
using KvtrackCode128 = kv::ParseResult<kv::tool::barcode::Symbol> (*)(std::string_view text);
extern "C" __attribute__((visibility("default"))) const KvtrackCode128 kvtrack_barcode_code128;
inline constexpr const char* kBarcodeModuleName = "libkvtrack-barcode.so";
inline constexpr const char* kBarcodeModuleEntry = "kvtrack_barcode_code128";
