#include "tools/import.h"

#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "data/bulk_import.h"
#include "data/declarations.h"
#include "tools/album_csv.h"
#include "tools/command_support.h"
#include "tools/csv.h"
#include "tools/discogs.h"

namespace kv::tool {
namespace {

constexpr int kMaxProblemsShown = 20;

// One row of the file as the album it makes, what was changed to fit it, or why it cannot be.
struct MappedRow {
  std::optional<AlbumRow> album;
  std::string problem;
  std::vector<std::string> notes;
};

// A kind of import file: its header, and its rows as albums.
class RowFormat {
 public:
  virtual ~RowFormat() = default;
  // False, with the problem, when the header is not this format's.
  virtual bool accept_header(const std::vector<std::string>& fields, std::string& problem) = 0;
  virtual MappedRow map(const std::vector<std::string>& fields) = 0;
};

class KivotrackRows : public RowFormat {
 public:
  explicit KivotrackRows(bool keep_case) : keep_case_(keep_case) {}
  bool accept_header(const std::vector<std::string>& fields, std::string& problem) override {
    if (fields == album_csv_header_fields()) return true;
    problem = std::string("line 1 must be ") + kAlbumCsvHeader;
    return false;
  }
  MappedRow map(const std::vector<std::string>& fields) override {
    MappedRow row;
    row.album = album_from_csv(fields, keep_case_, row.problem);
    return row;
  }

 private:
  bool keep_case_;
};

// A Discogs collection export: the columns found by their names, every album numbered from
// LASTTAPE in the file's order, text fitted and each change noted (tools/discogs.h).
class DiscogsRows : public RowFormat {
 public:
  explicit DiscogsRows(bool keep_case) : keep_case_(keep_case) {}
  bool accept_header(const std::vector<std::string>& fields, std::string& problem) override {
    columns_ = discogs_columns(fields, problem);
    if (!columns_) problem = "line 1: " + problem;
    return columns_.has_value();
  }
  MappedRow map(const std::vector<std::string>& fields) override {
    MappedRow row;
    if (auto album = album_from_discogs(*columns_, fields, keep_case_, row.problem)) {
      row.album = AlbumRow{album->record, false};
      row.notes = std::move(album->notes);
    }
    return row;
  }

 private:
  bool keep_case_;
  std::optional<DiscogsColumns> columns_;
};

std::unique_ptr<RowFormat> row_format(const ImportOptions& options) {
  if (options.format == ImportFormat::kDiscogs) {
    return std::make_unique<DiscogsRows>(options.keep_case);
  }
  return std::make_unique<KivotrackRows>(options.keep_case);
}

// The tape numbers of an import: a row's own, when no album holds it and no row before it took
// it, or else the next one ADD would give, from LASTTAPE on. One bit a number.
class TapeNumbers {
 public:
  explicit TapeNumbers(int16_t last_tape) : taken_(kLastTapeNumber + 1), counter_(last_tape) {}
  void held(int16_t tape) {
    if (tape >= kFirstTapeNumber) taken_[tape] = true;
  }
  std::optional<int16_t> take(const AlbumRow& row, std::string& problem) {
    if (row.tape_given) {
      const int16_t tape = row.record.TAPENUM;
      if (taken_[tape]) {
        problem = "tape number " + std::to_string(tape) + " is already held";
        return std::nullopt;
      }
      taken_[tape] = true;
      counter_ = std::max<int>(counter_, tape);
      return tape;
    }
    int next = std::max<int>(counter_, 0) + 1;
    while (next <= kLastTapeNumber && taken_[next]) ++next;
    if (next > kLastTapeNumber) {
      problem = "no tape number is left to give (the last is 32767)";
      return std::nullopt;
    }
    taken_[next] = true;
    counter_ = next;
    return static_cast<int16_t>(next);
  }
  int16_t last_tape() const { return static_cast<int16_t>(counter_); }

 private:
  std::vector<bool> taken_;
  int counter_;
};

// The rows of the file, one at a time, as albums with their tape numbers.
class ImportPass {
 public:
  ImportPass(const std::string& path, RowFormat& format, TapeNumbers tapes)
      : in_(path, std::ios::binary), reader_(in_), format_(format), tapes_(std::move(tapes)) {}

  // False, with the problem, when the file cannot be read or its header is not the format's.
  bool start(std::string& problem) {
    if (!in_) {
      problem = "cannot read the file";
      return false;
    }
    csv::Row header;
    if (!reader_.next(header)) {
      problem = reader_.error() ? "line " + std::to_string(reader_.error()->line) + ": " +
                                      reader_.error()->message
                                : "the file is empty";
      return false;
    }
    return format_.accept_header(header.fields, problem);
  }

  struct Next {
    int line = 0;
    std::optional<AlbumRecord> album;
    std::string problem;
    std::vector<std::string> notes;
  };
  // The next row, or nothing at the end of the file; a CSV error ends the pass with it.
  std::optional<Next> next() {
    if (!reader_.next(row_)) return std::nullopt;
    Next out;
    out.line = row_.line;
    MappedRow mapped = format_.map(row_.fields);
    out.notes = std::move(mapped.notes);
    out.problem = std::move(mapped.problem);
    if (!mapped.album) return out;
    if (auto tape = tapes_.take(*mapped.album, out.problem)) {
      out.album = mapped.album->record;
      out.album->TAPENUM = *tape;
    }
    return out;
  }
  const std::optional<ParseError>& error() const { return reader_.error(); }
  uint64_t offset() const { return reader_.offset(); }
  int16_t last_tape() const { return tapes_.last_tape(); }

 private:
  std::ifstream in_;
  csv::Reader reader_;
  csv::Row row_;  // used again for every row
  RowFormat& format_;
  TapeNumbers tapes_;
};

uint64_t file_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<uint64_t>(in.tellg()) : 0;
}

struct Checked {
  uint32_t albums = 0;
  int refused = 0;
  std::optional<int16_t> first_tape, last_given;
  int16_t last_tape = 0;
};

// The first pass: every row checked, every refusal and every change told, nothing written.
std::optional<Checked> check_rows(ImportPass& pass, uint64_t size, Streams& s) {
  Checked checked;
  ProgressBar bar(s, "checking ", size);
  while (auto row = pass.next()) {
    const bool told = !row->notes.empty() || (!row->album && checked.refused < kMaxProblemsShown);
    if (told) bar.end();
    for (const auto& note : row->notes) {
      s.err << "kvtrack-util: line " << row->line << ": " << note << "\n";
    }
    if (!row->album) {
      if (checked.refused++ < kMaxProblemsShown) {
        s.err << "kvtrack-util: line " << row->line << ": " << row->problem << "\n";
      }
      continue;
    }
    ++checked.albums;
    if (!checked.first_tape) checked.first_tape = row->album->TAPENUM;
    checked.last_given = row->album->TAPENUM;
    bar.at(pass.offset());
  }
  bar.end();
  if (pass.error()) {
    s.err << "kvtrack-util: import refused: line " << pass.error()->line << ": "
          << pass.error()->message << "\n";
    return std::nullopt;
  }
  checked.last_tape = pass.last_tape();
  return checked;
}

void tell_refusal(int refused, Streams& s) {
  if (refused > kMaxProblemsShown) {
    s.err << "kvtrack-util: ... and " << refused - kMaxProblemsShown << " more\n";
  }
  s.err << "kvtrack-util: import refused: " << refused << (refused == 1 ? " row does" : " rows do")
        << " not fit; nothing was imported\n";
}

// The second pass: the same rows, now added. A file that reads otherwise than the first time
// (changed meanwhile) is not imported.
bool add_rows(ImportPass& pass, const Checked& checked, AlbumImport& catalogue, uint64_t size,
              Streams& s) {
  ProgressBar bar(s, "importing", size);
  catalogue.reserve(checked.albums);
  uint32_t added = 0;
  while (auto row = pass.next()) {
    if (!row->album || ++added > checked.albums) return false;
    catalogue.add(*row->album);
    bar.at(pass.offset());
  }
  return !pass.error() && added == checked.albums && pass.last_tape() == checked.last_tape;
}

int import_into(AlbumImport& catalogue, const std::string& path, const ImportOptions& options,
                Streams& s) {
  const std::optional<int16_t> last_tape = catalogue.last_tape();
  if (!last_tape) {
    s.err << "kvtrack-util: import refused: " << control_file_declaration().name
          << " holds no record 1\n";
    return exit_status::kFailed;
  }
  TapeNumbers tapes(*last_tape);
  catalogue.each_tape_held([&](int16_t tape) { tapes.held(tape); });
  std::unique_ptr<RowFormat> format = row_format(options);
  const uint64_t size = file_size(path);
  std::string problem;
  ImportPass first(path, *format, tapes);
  if (!first.start(problem)) {
    s.err << "kvtrack-util: import refused: " << problem << "\n";
    return exit_status::kFailed;
  }
  std::optional<Checked> checked = check_rows(first, size, s);
  if (!checked) return exit_status::kFailed;
  if (checked->refused > 0) {
    tell_refusal(checked->refused, s);
    return exit_status::kFailed;
  }
  if (options.dry_run) {
    s.out << "kvtrack-util: import checked: " << checked->albums
          << (checked->albums == 1 ? " album" : " albums") << " would be imported";
    if (checked->first_tape) {
      s.out << " (tape numbers from " << *checked->first_tape << " to " << *checked->last_given
            << ")";
    }
    s.out << "; nothing was written\n";
    return exit_status::kDone;
  }
  ImportPass second(path, *format, tapes);
  if (!second.start(problem) || !add_rows(second, *checked, catalogue, size, s)) {
    s.err << "kvtrack-util: import refused: the file changed while it was imported; nothing was "
             "imported\n";
    return exit_status::kFailed;
  }
  catalogue.commit(checked->last_tape);
  s.out << "kvtrack-util: imported " << checked->albums
        << (checked->albums == 1 ? " album" : " albums") << "; last tape number "
        << std::max(checked->last_tape, *last_tape) << "\n";
  return exit_status::kDone;
}

}  // namespace

int import_albums(FileIo& io, const std::string& directory, const std::string& path,
                  const ImportOptions& options, Streams& s) {
  if (!std::ifstream(path, std::ios::binary)) {
    s.err << "kvtrack-util: cannot read " << path << "\n";
    return exit_status::kFailed;
  }
  return guarded([&] {
    AskingDeviceErrors device(s);
    try {
      AlbumImport catalogue(io, device, directory);
      return import_into(catalogue, path, options, s);
    } catch (const FileError& e) {
      return print_stop(e, s, io);
    }
  });
}

}  // namespace kv::tool
