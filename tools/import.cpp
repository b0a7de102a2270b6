#include "tools/import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "data/bulk_import.h"
#include "data/declarations.h"
#include "platform/byte_lanes.h"
#include "platform/counted.h"
#include "platform/cp437.h"
#include "tools/album_csv.h"
#include "tools/command_support.h"
#include "tools/csv.h"
#include "tools/discogs.h"
#include "tools/duplicate_rule.h"
#include "tools/han_reading.h"
#include "tools/release_rule.h"

namespace kv::tool {
namespace {

constexpr int kMaxProblemsShown = 20;
// The header is the file's first record, on its first line.
constexpr int kHeaderLine = 1;

// A kind of import file: its header, and its rows as albums.
class RowFormat {
 public:
  virtual ~RowFormat() = default;
  // Done, or why the header is not this format's.
  virtual ParseResult<void> accept_header(const std::vector<std::string>& fields) = 0;
  // One row of the file as the album it makes, its text spelled so, with what was changed to
  // fit it, or why it cannot be.
  virtual ParseResult<AlbumRow> map(const std::vector<std::string>& fields,
                                    const Spelling& spelling) = 0;
  // The index of the column that names the artist, whose other rows tell how Han is read.
  virtual int artist_column() const = 0;
};

// The record's fields, as export writes them; or those of an earlier layout of the record, as an
// export of an earlier release wrote them, the fields it lacks given the value a new record gets.
class KivotrackRows : public RowFormat {
 public:
  KivotrackRows(bool keep_case, std::span<const RecordLayout> earlier)
      : keep_case_(keep_case), earlier_(earlier) {}
  ParseResult<void> accept_header(const std::vector<std::string>& fields) override {
    columns_ = album_csv_columns(fields, earlier_);
    if (columns_) return {};
    return ParseError{0, "line 1 must be " + album_csv_header() +
                             " (a collection export with columns of its own left out is read "
                             "with --from discogs)"};
  }
  ParseResult<AlbumRow> map(const std::vector<std::string>& fields,
                            const Spelling& spelling) override {
    if (columns_->current) return album_from_csv(fields, keep_case_, spelling);
    if (fields.size() != columns_->width) {
      return ParseError{0, "has " + counted(fields.size(), "field", "fields") + ", not " +
                               std::to_string(columns_->width)};
    }
    return album_from_csv(in_record_columns(*columns_, fields), keep_case_, spelling);
  }
  int artist_column() const override {
    const std::optional<size_t> at = columns_->of_field[&album_field("NAME") - kAlbumFields];
    return at ? static_cast<int>(*at) : -1;
  }

 private:
  bool keep_case_;
  std::span<const RecordLayout> earlier_;
  std::optional<AlbumColumns> columns_;
};

// A Discogs collection export: the columns found by their names, every album numbered from
// LASTTAPE in the file's order, text fitted and each change noted (tools/discogs.h).
class DiscogsRows : public RowFormat {
 public:
  explicit DiscogsRows(bool keep_case) : keep_case_(keep_case) {}
  ParseResult<void> accept_header(const std::vector<std::string>& fields) override {
    ParseResult<DiscogsColumns> columns = discogs_columns(fields);
    if (!columns.ok()) return ParseError{kHeaderLine, columns.error().message};
    columns_ = columns.value();
    return {};
  }
  ParseResult<AlbumRow> map(const std::vector<std::string>& fields,
                            const Spelling& spelling) override {
    ParseResult<DiscogsAlbum> album = album_from_discogs(*columns_, fields, keep_case_, spelling);
    if (!album.ok()) return album.error();
    return AlbumRow{album.value().record, false, std::move(album.value().notes),
                    album.value().release};
  }
  int artist_column() const override { return columns_->artist; }

 private:
  bool keep_case_;
  std::optional<DiscogsColumns> columns_;
};

// The format the options name, or the one the header shows.
ImportFormat format_of(const ImportOptions& options, const std::vector<std::string>& header) {
  if (options.format != ImportFormat::kByHeader) return options.format;
  if (header != album_csv_header_fields() && is_collection_export(header)) {
    return ImportFormat::kDiscogs;
  }
  return ImportFormat::kKivotrack;
}

std::unique_ptr<RowFormat> row_format(ImportFormat format, const ImportOptions& options) {
  if (format == ImportFormat::kDiscogs) return std::make_unique<DiscogsRows>(options.keep_case);
  return std::make_unique<KivotrackRows>(options.keep_case, options.earlier_layouts);
}

// The tape numbers of an import: a row's own, when no album holds it and no row before it took
// it, or else the next one ADD would give, from LASTTAPE on. One bit a number.
class TapeNumbers {
 public:
  explicit TapeNumbers(int16_t last_tape) : taken_(kLastTapeNumber + 1), counter_(last_tape) {}
  void held(int16_t tape) {
    if (tape >= kFirstTapeNumber) taken_[tape] = true;
  }
  ParseResult<int16_t> take(const AlbumRow& row) {
    if (row.tape_given) {
      const int16_t tape = row.record.TAPENUM;
      if (taken_[tape]) {
        return ParseError{0, "tape number " + std::to_string(tape) + " is already held"};
      }
      taken_[tape] = true;
      counter_ = std::max<int>(counter_, tape);
      return tape;
    }
    int next = std::max<int>(counter_, 0) + 1;
    while (next <= kLastTapeNumber && taken_[next]) ++next;
    if (next > kLastTapeNumber) {  // as the form's ADD: the lowest one free, the counter on top
      while (lowest_free_ <= kLastTapeNumber && taken_[lowest_free_]) ++lowest_free_;
      next = lowest_free_;
    }
    if (next > kLastTapeNumber) {
      return ParseError{0, "no tape number is left to give (the last is 32767)"};
    }
    taken_[next] = true;
    counter_ = std::max(counter_, next);
    return static_cast<int16_t>(next);
  }
  int16_t last_tape() const { return static_cast<int16_t>(counter_); }

 private:
  std::vector<bool> taken_;
  int counter_;
  // No number below it is free: numbers are only ever taken, so each row past the top of the
  // counter goes on from where the last one stopped, and a file of many more rows than there
  // are numbers is read in one sweep of them, not one a row.
  int lowest_free_ = kFirstTapeNumber;
};

// What the import skips as held already. A row of a collection export: a copy of its release
// while the catalogue holds one (tools/release_rule.h), or else of its names among the albums no
// release names (one typed on the form, or imported before releases were kept), so that an album
// of the same names but of another release still comes in. A row of the plain format: a copy of
// its names among all the albums (tools/duplicate_rule.h).
struct HeldAlready {
  ReleaseRule releases;
  DuplicateRule by_names;

  // `previous_spelling`: the row's album as release 1.0 spelled it, where that differs.
  bool of(const AlbumRow& row, const std::optional<AlbumRecord>& previous_spelling) {
    return (row.release != 0 && releases.already_held(row.release)) ||
           by_names.already_held(row.record, previous_spelling);
  }
};

// The albums held counted as the rows of `format` are matched against them.
HeldAlready held_already(AlbumImport& catalogue, ImportFormat format) {
  HeldAlready held;
  const bool by_release = format == ImportFormat::kDiscogs;
  catalogue.each_album_and_release([&](const AlbumRecord* album, uint32_t release) {
    if (by_release && release != 0) {
      held.releases.held(release);
    } else if (album) {
      held.by_names.held(*album);
    }
  });
  return held;
}

// The rows of the file, one at a time, as albums with their tape numbers, the copies of albums
// held already set apart.
class ImportPass {
 public:
  ImportPass(int fd, const ImportOptions& options, TapeNumbers tapes)
      : reader_(fd), options_(options), tapes_(std::move(tapes)), han_(options.han, fd) {}

  // Done, or why not: the file cannot be read, or its header is not the format's.
  ParseResult<void> start() {
    ParseResult<const csv::Row*> header = reader_.next();
    if (!header.ok()) return header.error();
    if (!header.value()) return ParseError{0, "the file is empty"};
    const std::vector<std::string>& fields = header.value()->fields;
    format_ = format_of(options_, fields);
    rows_ = row_format(format_, options_);
    return rows_->accept_header(fields);
  }
  ImportFormat format() const { return format_; }
  // What the rows are skipped against: nothing until it is given (--keep-duplicates gives none).
  void skip_what(HeldAlready held) { held_ = std::move(held); }

  struct Next {
    int line = 0;
    std::optional<AlbumRecord> album;  // with its tape number; the copy held, when `skipped`
    uint32_t release = 0;              // the collection's release it is a copy of, 0 for none
    bool skipped = false;
    std::string problem;
    std::vector<std::string> notes;
  };
  // The next row, nothing at the end of the file, or the CSV error that ends the pass.
  ParseResult<std::optional<Next>> next() {
    ParseResult<const csv::Row*> row = reader_.next();
    if (!row.ok()) return row.error();
    if (!row.value()) return std::optional<Next>();
    return std::optional<Next>(take(*row.value()));
  }
  uint64_t offset() const { return reader_.offset(); }
  int16_t last_tape() const { return tapes_.last_tape(); }

 private:
  Next take(const csv::Row& row) {
    Next out;
    out.line = row.line;
    ParseResult<AlbumRow> mapped =
        rows_->map(row.fields, han_.of_row(row.fields, rows_->artist_column()));
    if (!mapped.ok()) {
      out.problem = mapped.error().message;
      return out;
    }
    AlbumRow& album = mapped.value();
    if (!album.tape_given && held_.of(album, previous_spelling(row))) {
      out.album = album.record;
      out.skipped = true;
      return out;
    }
    out.notes = std::move(album.notes);
    ParseResult<int16_t> tape = tapes_.take(album);
    if (!tape.ok()) {
      out.problem = tape.error().message;
      return out;
    }
    out.album = album.record;
    out.album->TAPENUM = tape.value();
    out.release = album.release;
    return out;
  }

  // The album of a row as release 1.0 spelled it, which a catalogue imported then holds, where
  // that spelling differs: only a row with text beyond ASCII can differ, and only while the
  // catalogue holds albums a row may be a copy of.
  std::optional<AlbumRecord> previous_spelling(const csv::Row& row) {
    if (held_.by_names.holds_none()) return std::nullopt;
    const bool beyond_ascii = std::any_of(row.fields.begin(), row.fields.end(), [](auto& f) {
      return lanes::any(f, ' ', [](uint64_t w) { return w & lanes::every(0x80); });
    });
    if (!beyond_ascii) return std::nullopt;
    ParseResult<AlbumRow> mapped = rows_->map(row.fields, Spelling{.previous_release = true});
    if (!mapped.ok()) return std::nullopt;
    return mapped.value().record;
  }

  csv::Reader reader_;
  const ImportOptions& options_;
  ImportFormat format_ = ImportFormat::kKivotrack;
  std::unique_ptr<RowFormat> rows_;
  TapeNumbers tapes_;
  HeldAlready held_;
  HanReadings han_;
};

// The size of a regular file, for the progress bar; 0 (no bar) for a pipe or a terminal.
uint64_t file_size(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

struct Tally {
  uint32_t albums = 0;
  uint32_t skipped = 0;
  int refused = 0;
  std::optional<int16_t> first_tape, last_given;
  int16_t last_tape = 0;
};

// "KINO / GRUPPA KROVI / KR-7": an album as --verbose names it, its order number only when it
// has one.
std::string named(const AlbumRecord& album) {
  std::string name =
      cp437::to_utf8(album.NAME.trimmed()) + " / " + cp437::to_utf8(album.ALBUM.trimmed());
  if (!album.ORDERNUM.blank()) name += " / " + cp437::to_utf8(album.ORDERNUM.trimmed());
  return name;
}

// The one pass: every row checked, every refusal and every change told; while no row has been
// refused, each album goes into the uncommitted batch (none when `batch` is null: a dry run).
// The first row refused gives the batch up, the catalogue as it was, and the rest of the file is
// still checked, so that every row that does not fit is told. A row skipped is not told again,
// unless --verbose asks for each.
std::optional<Tally> read_rows(ImportPass& pass, AlbumImport* batch, uint64_t size, bool verbose,
                               Streams& s) {
  Tally tally;
  ProgressBar bar(s, batch ? "importing" : "checking ", size);
  for (;;) {
    ParseResult<std::optional<ImportPass::Next>> next = pass.next();
    if (!next.ok()) {
      bar.end();
      if (batch) batch->abandon();
      s.err << "kvtrack-util: import refused: " << next.error().told() << "\n";
      return std::nullopt;
    }
    std::optional<ImportPass::Next>& row = next.value();
    if (!row) break;
    if (row->skipped) {
      ++tally.skipped;
      if (verbose) {
        bar.end();
        s.err << "kvtrack-util: line " << row->line
              << ": already in the catalogue, skipped: " << named(*row->album) << "\n";
      }
      continue;
    }
    const bool told = !row->notes.empty() || (!row->album && tally.refused < kMaxProblemsShown);
    if (told) bar.end();
    for (const auto& note : row->notes) {
      s.err << "kvtrack-util: line " << row->line << ": " << note << "\n";
    }
    if (!row->album) {
      if (tally.refused++ < kMaxProblemsShown) {
        s.err << "kvtrack-util: line " << row->line << ": " << row->problem << "\n";
      }
      if (batch) batch->abandon();
      batch = nullptr;
      continue;
    }
    ++tally.albums;
    if (!tally.first_tape) tally.first_tape = row->album->TAPENUM;
    tally.last_given = row->album->TAPENUM;
    if (batch) batch->add(*row->album, row->release);
    bar.at(pass.offset());
  }
  bar.end();
  tally.last_tape = pass.last_tape();
  return tally;
}

void tell_refusal(int refused, Streams& s) {
  if (refused > kMaxProblemsShown) {
    s.err << "kvtrack-util: ... and " << refused - kMaxProblemsShown << " more\n";
  }
  s.err << "kvtrack-util: import refused: " << refused << (refused == 1 ? " row does" : " rows do")
        << " not fit; nothing was imported\n";
}

int import_into(AlbumImport& catalogue, int fd, const std::string& name, const uint64_t size,
                const ImportOptions& options, Streams& s) {
  const std::optional<int16_t> last_tape = catalogue.last_tape();
  if (!last_tape) {
    s.err << "kvtrack-util: import refused: " << control_file_declaration().name
          << " holds no record 1\n";
    return exit_status::kFailed;
  }
  TapeNumbers tapes(*last_tape);
  catalogue.each_tape_held([&](int16_t tape) { tapes.held(tape); });
  ImportPass pass(fd, options, std::move(tapes));
  if (ParseResult<void> started = pass.start(); !started.ok()) {
    s.err << "kvtrack-util: import refused: " << started.error().told() << "\n";
    return exit_status::kFailed;
  }
  // A collection's releases are kept, and looked up: a file of them that cannot be read or
  // added to could let the import take a release held for a new one.
  if (const std::string problem = catalogue.release_file_problem();
      pass.format() == ImportFormat::kDiscogs && !problem.empty()) {
    s.err << "kvtrack-util: import refused: " << problem << "\n";
    return exit_status::kFailed;
  }
  if (!options.keep_duplicates) pass.skip_what(held_already(catalogue, pass.format()));
  if (options.format == ImportFormat::kByHeader && pass.format() == ImportFormat::kDiscogs) {
    s.err << "kvtrack-util: " << name
          << " has the header of a collection export: read as with --from discogs\n";
  }
  std::optional<Tally> tally =
      read_rows(pass, options.dry_run ? nullptr : &catalogue, size, options.verbose, s);
  if (!tally) return exit_status::kFailed;
  if (tally->refused > 0) {
    tell_refusal(tally->refused, s);
    return exit_status::kFailed;
  }
  if (tally->skipped > 0) {
    s.out << "kvtrack-util: " << counted(tally->skipped, "album", "albums")
          << " already in the catalogue, skipped\n";
  }
  if (options.dry_run) {
    s.out << "kvtrack-util: import checked: " << counted(tally->albums, "album", "albums")
          << " would be imported";
    if (tally->first_tape) {
      s.out << " (tape numbers from " << *tally->first_tape << " to " << *tally->last_given << ")";
    }
    s.out << "; nothing was written\n";
    return exit_status::kDone;
  }
  catalogue.commit(tally->last_tape);
  s.out << "kvtrack-util: imported " << counted(tally->albums, "album", "albums")
        << "; last tape number " << std::max(tally->last_tape, *last_tape) << "\n";
  return exit_status::kDone;
}

}  // namespace

int import_albums(FileIo& io, const std::string& directory, const std::string& path,
                  const ImportOptions& options, Streams& s) {
  const bool from_stdin = path == kStandardInput;
  if (!from_stdin && io.is_directory(path)) {
    s.err << "kvtrack-util: import refused: " << path << " is a directory, not a file\n";
    return exit_status::kFailed;
  }
  const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    s.err << "kvtrack-util: cannot read " << path << "\n";
    return exit_status::kFailed;
  }
  const int status = guarded([&] {
    // Standard input holds the rows: a disk fault cannot be asked about there.
    AskingDeviceErrors device(s, !from_stdin);
    try {
      AlbumImport catalogue(io, device, directory);
      return import_into(catalogue, fd, from_stdin ? "standard input" : path,
                         from_stdin ? 0 : file_size(path), options, s);
    } catch (const FileError& e) {
      return print_stop(e, s, io);
    }
  });
  if (!from_stdin) ::close(fd);
  return status;
}

}  // namespace kv::tool
