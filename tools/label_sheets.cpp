/*
 * Finds rows of kLabelSheets by sheet name or by paper, and lists their names; what the lookups
 * return points into that constant table and stays valid throughout.
 */
#include "tools/label_sheets.h"

namespace kv::tool {

const LabelSheet* label_sheet_named(std::string_view name) {
  for (const LabelSheet& sheet : kLabelSheets)
    if (name == sheet.name) return &sheet;
  return nullptr;
}

const LabelSheet& default_label_sheet(std::string_view paper) {
  for (const LabelSheet& sheet : kLabelSheets)
    if (paper == sheet.paper) return sheet;
  // A paper that no row has gets the first row, letter-30.
  return kLabelSheets[0];
}

std::vector<std::string> label_sheet_names() {
  std::vector<std::string> names;
  for (const LabelSheet& sheet : kLabelSheets) names.emplace_back(sheet.name);
  return names;
}

}  // namespace kv::tool
