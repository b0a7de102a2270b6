/*
 * Reaches the PDF-drawing module on the first request for a document, and clears away an output
 * file left incomplete.
 */
#include "tools/pdf_document.h"

#include <filesystem>

#include "tools/tool_module.h"

namespace kv::tool::pdf {

ParseResult<std::unique_ptr<Document>> create_document(const std::string& path,
                                                       const DocumentInfo& info) {
  // Looked up once: a failure is kept too, so later calls give the same error without another try.
  static const ParseResult<const void*> entry = tool_module_entry(kPdfModuleName, kPdfModuleEntry);
  if (!entry.ok()) return ParseError{0, "cannot make a PDF: " + entry.error().message};
  // The entry is a variable holding the function's pointer, hence the extra dereference.
  const KvtrackPdfCreate create = *static_cast<const KvtrackPdfCreate*>(entry.value());
  if (!create)
    return ParseError{
        0, std::string("cannot make a PDF: ") + kPdfModuleName + " has no " + kPdfModuleEntry};
  return create(path, info);
}

void remove_unfinished(const std::string& path) {
  std::error_code ignored;
  // A path such as /dev/null is not a regular file and stays.
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
}

}  // namespace kv::tool::pdf
