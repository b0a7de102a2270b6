// Fuzz target over the CSV import: each row of text that parses, written back as an export
// writes it, parses again to the same fields; a row that makes an album writes back and reads again
// as the same album, and the export's own row writer gives the same bytes as the general one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/album_csv.h"
#include "tools/csv.h"

namespace {

void round_trip_album(const std::vector<std::string>& fields) {
  auto read = kv::album_from_csv(fields, false);
  if (!read.ok()) {
    if (read.error().message.empty()) std::abort();  // a refusal always says why
    return;
  }
  const kv::AlbumRow& row = read.value();
  auto written = kv::album_to_csv(row.record);
  if (!row.tape_given) written[0].clear();  // the number is given at the import, not here
  auto again = kv::album_from_csv(written, false);
  if (!again.ok() || !(again.value().record == row.record)) std::abort();
  // The export's own writer gives the very bytes of the general one.
  std::string fast;
  kv::append_album_row(fast, row.record);
  if (fast != kv::csv::format_row(kv::album_to_csv(row.record))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto rows = kv::csv::parse(text);
  if (!rows.ok()) {
    if (rows.error().line < 1 || rows.error().message.empty()) std::abort();
    return 0;
  }
  for (const auto& row : rows.value()) {
    // A blank line is no album and is never written back as a row.
    if (row.fields.size() == 1 && row.fields[0].empty()) continue;
    // As an export writes it: the header line, then the row.
    std::string file =
        kv::csv::format_row(kv::album_csv_header_fields()) + kv::csv::format_row(row.fields);
    auto again = kv::csv::parse(file);
    if (!again.ok() || again.value().size() != 2 || again.value()[1].fields != row.fields) {
      std::abort();
    }
    round_trip_album(row.fields);
  }
  return 0;
}
