// Album records as CSV rows: the header line, and one row to and from one record, with the text
// fields turned between UTF-8 and code page 437.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "platform/parse_result.h"
#include "tools/transliteration.h"

namespace kv {

// The record's field names in the order of its bytes (data/album_record.h): the header line's
// fields, and that line as it is written.
std::vector<std::string> album_csv_header_fields();
std::string album_csv_header();

// Where a row holds each field of the record, as a header names them: the header of the record's
// layout, or of an earlier one (`earlier`: an export made before a field was added names fewer).
// For each field of kAlbumFields, the column that holds it, or nothing where the row's layout
// lacks it; and how many columns a row has.
struct AlbumColumns {
  std::vector<std::optional<size_t>> of_field;
  size_t width = 0;
  bool current = true;  // the record's own header: each field in its own column
};
// Nothing when the header is that of no layout.
std::optional<AlbumColumns> album_csv_columns(
    const std::vector<std::string>& header,
    std::span<const RecordLayout> earlier = kEarlierAlbumLayouts);
// A row of an earlier layout's header in the record's columns: a field the layout lacks is
// empty, which gives it the value a new record gets (album_from_csv: a blank text or its
// `when_none`, a number 0, a tape number the next one free).
std::vector<std::string> in_record_columns(const AlbumColumns& columns,
                                           const std::vector<std::string>& row);

struct AlbumRow {
  AlbumRecord record;
  bool tape_given = false;         // false: TAPENUM was empty and takes the next number
  std::vector<std::string> notes;  // each change made to fit it, as a field spelled in Latin
  uint32_t release = 0;            // a collection export's release_id; 0 for none
};

// The row as a record the album form could have stored, or the reason it does not fit ("NAME is
// too long ..."; the error's line is 0, the caller knows the line). What code page 437 lacks is
// spelled in Latin letters (tools/transliteration.h) and noted. Each field is held to the rules
// of its row in kAlbumFields: NAME, ALBUM and ORDERNUM are stored in capitals as the form's
// upper-case fields store them (letters a to z as A to Z), unless `keep_case`; REORDER is Y or N
// (y and n taken as Y and N), N where the row leaves it empty, as the form stores no blank mark.
// The text is spelled as `spelling` says; a text that its spelling makes longer than its field
// (as written, it fits) is cut, and the cut noted.
ParseResult<AlbumRow> album_from_csv(const std::vector<std::string>& fields, bool keep_case,
                                     const tool::Spelling& spelling = {});

// Letters a to z as A to Z, every other byte as it is: what an upper-case field of the form
// stores.
inline void to_form_capitals(std::span<char> text) {
  for (char& c : text) c = static_cast<char>(c - ((c >= 'a' && c <= 'z') ? 'a' - 'A' : 0));
}
// The record as export writes it: a byte that the printer takes as a control code (a glyph such
// as ♫, which a record of an older catalogue may hold) becomes a blank, since import takes no
// such glyph. The names of the fields that held one are put in `blanked`.
AlbumRecord as_exported(const AlbumRecord& record, std::vector<const char*>& blanked);
std::vector<std::string> album_to_csv(const AlbumRecord& record);
// How export writes a text cell: as it is, the exact round trip of import; or for a spreadsheet,
// which takes a cell that begins with = + - @, a tab or a carriage return for a formula and runs
// it (a name "=HYPERLINK(...)" from an online export would): such a cell then begins with an
// apostrophe, which a spreadsheet shows the text after.
enum class CsvCells { kAsStored, kForSpreadsheet };

// The same row, as csv::format_row writes those fields, appended to `out`: what export writes,
// without a string a field.
void append_album_row(std::string& out, const AlbumRecord& record,
                      CsvCells cells = CsvCells::kAsStored);

}  // namespace kv
