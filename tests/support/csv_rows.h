// Test support: CSV of the album as the record's table of fields (kAlbumFields) has it, so that
// a test names the fields it means and a field added to the table takes its place in every row:
// the header line import takes and export writes, a row of named values, the rows export writes
// for albums.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/album_record.h"
#include "tools/album_csv.h"

namespace kv::testing {

// A field's value as it stands in a row: a CSV cell as written, quotes and all.
struct FieldValue {
  std::string_view field;  // its name in kAlbumFields
  std::string cell;
};

// The header line, ended as the caller's rows are.
inline std::string csv_header(std::string_view line_end = "\n") {
  return album_csv_header() + std::string(line_end);
}

// A name not in the table is a fault of the test.
inline void check_field_names(std::initializer_list<FieldValue> cells) {
  for (const FieldValue& c : cells) {
    bool known = false;
    for (const AlbumField& f : kAlbumFields) known |= c.field == f.name;
    if (!known) throw std::invalid_argument("no album field " + std::string(c.field));
  }
}

// A row of the cells named, every other field empty, as a user writes one to import.
inline std::string csv_row(std::initializer_list<FieldValue> cells,
                           std::string_view line_end = "\n") {
  check_field_names(cells);
  std::string row;
  for (const AlbumField& f : kAlbumFields) {
    if (&f != &kAlbumFields[0]) row += ',';
    for (const FieldValue& c : cells) {
      if (c.field == f.name) row += c.cell;
    }
  }
  return row + std::string(line_end);
}

// The cells of an album as export writes them, from the cells named: a number named nowhere is
// 0, a text named nowhere is empty.
inline std::vector<std::string> exported_cells(std::initializer_list<FieldValue> cells) {
  check_field_names(cells);
  std::vector<std::string> out;
  for (const AlbumField& f : kAlbumFields) {
    std::string cell = f.kind == FieldKind::kNumber ? "0" : "";
    for (const FieldValue& c : cells) {
      if (c.field == f.name) cell = c.cell;
    }
    out.push_back(cell);
  }
  return out;
}

// The rows export writes for these albums, in this order, each field as the table has it: a
// number in decimal, a text without its trailing blanks (plain ASCII texts only: no cell here is
// quoted or spelled anew).
inline std::string csv_rows(const std::vector<AlbumRecord>& albums,
                            std::string_view line_end = "\n") {
  std::string rows;
  for (const AlbumRecord& a : albums) {
    for (const AlbumField& f : kAlbumFields) {
      if (&f != &kAlbumFields[0]) rows += ',';
      rows += f.kind == FieldKind::kNumber ? std::to_string(f.number_in(a))
                                           : std::string(f.trimmed_in(a));
    }
    rows += line_end;
  }
  return rows;
}

}  // namespace kv::testing
