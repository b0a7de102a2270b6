// The barcodes of tools/barcode.h encoded by libzint and read off its vector output, whose
// rectangles are the bars. Built into the module libkvtrack-barcode.so, which the tool loads the
// first time it makes labels.
#include <zint.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "tools/barcode.h"

namespace kv::tool::barcode {
namespace {

using ZintSymbol = std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)>;

// zint's vector output measures in units of its own (two to a module at scale 1); the bars are
// given back in modules, each edge on a whole module.
int in_modules(float units, double per_module) {
  return static_cast<int>(std::lround(units / per_module));
}

ParseResult<Symbol> encode(std::string_view text) {
  ZintSymbol symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) return ParseError{0, "libzint could not make a symbol (out of memory)"};
  symbol->symbology = BARCODE_CODE128;
  symbol->input_mode = DATA_MODE;
  symbol->show_hrt = 0;  // the label prints the number itself, larger
  symbol->whitespace_width = 0;
  symbol->border_width = 0;
  const int status = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
      static_cast<int>(text.size()), 0);
  if (status >= ZINT_ERROR || !symbol->vector || symbol->width <= 0) {
    return ParseError{0, std::string("libzint cannot encode \"") + std::string(text) +
                             "\" in Code 128: " + symbol->errtxt};
  }
  const double per_module = symbol->vector->width / symbol->width;
  Symbol made{.modules = symbol->width, .bars = {}};
  for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
    if (r->colour != -1) continue;  // only the foreground's rectangles are bars
    made.bars.push_back({in_modules(r->x, per_module), in_modules(r->width, per_module)});
  }
  return made;
}

}  // namespace
}  // namespace kv::tool::barcode

extern "C" const KvtrackCode128 kvtrack_barcode_code128 = &kv::tool::barcode::encode;
