#include "tools/barcode.h"

#include <string>

#include "tools/tool_module.h"

namespace kv::tool::barcode {

namespace {

// The module's encoder, loaded the first time it is asked for.
ParseResult<KvtrackCode128> encoder() {
  static const ParseResult<const void*> entry =
      tool_module_entry(kBarcodeModuleName, kBarcodeModuleEntry);
  if (!entry.ok()) return ParseError{0, "cannot make a barcode: " + entry.error().message};
  const KvtrackCode128 encode = *static_cast<const KvtrackCode128*>(entry.value());
  if (!encode) {
    return ParseError{0, std::string("cannot make a barcode: ") + kBarcodeModuleName + " has no " +
                             kBarcodeModuleEntry};
  }
  return encode;
}

}  // namespace

ParseResult<Symbol> code128(std::string_view text) {
  ParseResult<KvtrackCode128> encode = encoder();
  if (!encode.ok()) return encode.error();
  return encode.value()(text);
}

ParseResult<void> loaded() {
  ParseResult<KvtrackCode128> encode = encoder();
  if (!encode.ok()) return encode.error();
  return {};
}

bool available() {
  return KV_HAVE_LABELS;
}

}  // namespace kv::tool::barcode
