#include "platform/printer_target.h"

#include <cstdlib>
#include <cstring>

namespace kv {
namespace {

// A kind with a prefix before the one without, which takes what is left.
constexpr const PrinterKind* kKinds[] = {&kCommandPrinter, &kPathPrinter};

}  // namespace

std::span<const PrinterKind* const> printer_kinds() {
  return kKinds;
}

PrinterTarget printer_target(std::optional<std::string_view> variable) {
  if (!variable || variable->empty()) {
    return {&kPathPrinter, kDefaultPrinterFile, /*follow_links=*/false};
  }
  for (const PrinterKind* kind : kKinds) {
    if (variable->starts_with(kind->prefix)) {
      return {kind, std::string(variable->substr(std::strlen(kind->prefix)))};
    }
  }
  return {&kPathPrinter, std::string(*variable)};  // not reached: the last kind has no prefix
}

PrinterTarget printer_target_from_environment() {
  const char* value = std::getenv(kPrinterVariable);
  return value ? printer_target(std::string_view(value)) : printer_target(std::nullopt);
}

}  // namespace kv
