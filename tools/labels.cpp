/*
 * Turns the words of the labels command into a PDF of tape labels and an exit status. print_labels
 * drives it in a fixed order: the request is checked whole, then the build's abilities, then the
 * catalogue is read, and the PDF is begun only when there is an album to label. The parsing
 * helpers return a ParseError instead of printing, so that print_labels alone decides the stream
 * and the exit status. Labelling carries the checked request to both the choice of albums and the
 * drawing, which rely on its limits without testing them again.
 */
#include "tools/labels.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "data/album_reader.h"
#include "platform/program_end.h"
#include "tools/barcode.h"
#include "tools/command_support.h"
#include "tools/label_drawing.h"
#include "tools/label_sheets.h"
#include "tools/pdf_document.h"
#include "tools/preview_pdf.h"

namespace kv::tool {
namespace {

constexpr const char* kPrefix = "kvtrack-util: labels: ";

// Both ends belong to the range, and a default-made one spans every valid tape number, which is
// what wanted() falls back on.
struct TapeRange {
  int first = kFirstTapeNumber, last = kLastTapeNumber;
  bool holds(int tape) const { return tape >= first && tape <= last; }
};

// What the command line asks for, once read.
struct Labelling {
  // Points into the constant table kLabelSheets, so there is nothing to free; read_request sets it
  // before any use.
  const LabelSheet* sheet;
  // The labels already used, which is also the place of the first one to draw: from 0 to the
  // sheet's labels() - 1.
  int start = 0;
  std::optional<TapeRange> range;  // none: every tape
  bool reorder = false;
};

// A number of digits alone (no sign, no blank); one longer than any tape number is held at
// kBeyond, so that it is told as out of the range rather than as no number.
constexpr int kBeyond = 1'000'000;
std::optional<int> whole_number(std::string_view text) {
  const bool digits = std::all_of(
      text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  // all_of is true of an empty text, so emptiness needs its own test.
  if (text.empty() || !digits) return std::nullopt;
  // Six digits at most reach the conversion, so 999999 is the largest value and an int cannot
  // overflow. Leading zeros count as digits here: 0000001 gives kBeyond, not 1.
  if (text.size() > 6) return kBeyond;
  int value = 0;
  // The result needs no check, as the text is known to be one to six digits.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

ParseResult<TapeRange> read_range(const std::string& text) {
  // The split is at the first dash. For 1-2-3 the second part is "2-3", which whole_number refuses
  // for its dash; for -5 the first part is empty and refused too.
  const size_t dash = text.find('-');
  std::optional<int> first, last;
  if (dash != std::string::npos) {
    first = whole_number(std::string_view(text).substr(0, dash));
    last = whole_number(std::string_view(text).substr(dash + 1));
  }
  if (!first || !last) {
    return ParseError{
        0, "--tapes takes a range FIRST-LAST of tape numbers (such as 1-30), not \"" + text + "\""};
  }
  // One end of each number is enough here, because the next test orders the two: 40000-5 passes
  // this one and is refused there, and any pair that passes both lies wholly within the limits.
  if (*first < kFirstTapeNumber || *last > kLastTapeNumber) {
    return ParseError{0, "--tapes " + text + ": tape numbers run from 1 to 32,767"};
  }
  if (*first > *last) {
    return ParseError{0, "--tapes " + text + ": the first tape number is above the last"};
  }
  return TapeRange{*first, *last};
}

// The sheet named, or the default one of the paper given (letter when neither is).
ParseResult<const LabelSheet*> read_sheet(const LabelsRequest& request) {
  if (request.sheet.empty()) {
    return &default_label_sheet(request.paper.empty() ? "letter" : request.paper);
  }
  const LabelSheet* sheet = label_sheet_named(request.sheet);
  if (!sheet) return ParseError{0, "no sheet is named \"" + request.sheet + "\""};
  // Giving both options is allowed as long as they agree: a4-21 with a4 passes, a4-21 with letter
  // is refused.
  if (!request.paper.empty() && request.paper != sheet->paper) {
    return ParseError{0, "--sheet " + request.sheet + " is a sheet of " + sheet->paper +
                             " paper, not of " + request.paper};
  }
  return sheet;
}

ParseResult<Labelling> read_request(const LabelsRequest& request) {
  if (request.pdf_path.empty()) return ParseError{0, "labels needs --pdf OUT.pdf"};
  auto refused = [](const ParseError& error) { return ParseError{0, "labels: " + error.message}; };
  // The sheet is settled first because the limit of --start depends on it: up to 29 on letter-30,
  // but only up to 20 on a4-21.
  ParseResult<const LabelSheet*> sheet = read_sheet(request);
  if (!sheet.ok()) return refused(sheet.error());
  Labelling labelling{.sheet = sheet.value(), .start = 0, .range = {}, .reorder = request.reorder};
  if (!request.start.empty()) {
    const std::optional<int> start = whole_number(request.start);
    const int labels = labelling.sheet->labels();
    if (!start || *start < 0 || *start >= labels) {
      return refused({0, "--start takes the number of labels used on the first sheet, from 0 to " +
                             std::to_string(labels - 1) + " on " + labelling.sheet->name +
                             ", not \"" + request.start + "\""});
    }
    labelling.start = *start;
  }
  if (!request.tapes.empty()) {
    ParseResult<TapeRange> range = read_range(request.tapes);
    if (!range.ok()) return refused(range.error());
    labelling.range = range.value();
  }
  return labelling;
}

bool wanted(const Labelling& labelling, const AlbumRecord& album) {
  // Without --tapes the default range still applies, so an album whose tape number lies outside
  // the valid numbers gets no label.
  return labelling.range.value_or(TapeRange{}).holds(album.TAPENUM) &&
         (!labelling.reorder || equals_padded(album.REORDER, "Y"));
}

// Why there is nothing to label, in the words of what was asked.
std::string nothing_to_label(const Labelling& labelling) {
  const char* albums = labelling.reorder ? "no album marked for reorder" : "no album";
  if (!labelling.range) return std::string("the catalogue holds ") + albums;
  return std::string(albums) + " holds a tape number from " +
         std::to_string(labelling.range->first) + " to " + std::to_string(labelling.range->last);
}

struct Drawn {
  int labels = 0, pages = 0;
};

// The labels in tape number order from the start's place, a page for each sheet.
ParseResult<Drawn> draw_sheets(pdf::Document& document, const Labelling& labelling,
                               const std::vector<AlbumRecord>& albums) {
  const LabelSheet& sheet = *labelling.sheet;
  Drawn drawn;
  for (size_t i = 0; i < albums.size(); ++i) {
    // With a start of 28 on letter-30, five albums take places 28, 29, 0, 1 and 2, the last three
    // on a second page. Place 28 is column 1 of row 9, both counted from 0.
    const int place = (labelling.start + static_cast<int>(i)) % sheet.labels();
    // The first album opens a page wherever it is placed; after that, place 0 means that the sheet
    // before is full.
    if (i == 0 || place == 0) {
      if (i > 0) {
        if (ParseResult<void> ended = document.end_page(); !ended.ok()) return ended.error();
      }
      document.begin_page(sheet.page_width, sheet.page_height);
      ++drawn.pages;
    }
    ParseResult<barcode::Symbol> symbol = barcode::code128(std::to_string(albums[i].TAPENUM));
    if (!symbol.ok()) return symbol.error();
    labels::draw_label(document, sheet.box(place), albums[i], symbol.value());
    ++drawn.labels;
  }
  // The loop leaves its last page open, to be ended here. The list must not be empty, or no page
  // would have been begun; print_labels returns before this when it is.
  if (ParseResult<void> ended = document.end_page(); !ended.ok()) return ended.error();
  if (ParseResult<void> finished = document.finish(); !finished.ok()) return finished.error();
  return drawn;
}

// The PDF is left only when it is whole (pdf::remove_unfinished); none is begun when no barcode
// can be made.
ParseResult<Drawn> write_labels(const std::string& path, const Labelling& labelling,
                                const std::vector<AlbumRecord>& albums) {
  if (ParseResult<void> barcodes = barcode::loaded(); !barcodes.ok()) return barcodes.error();
  ParseResult<std::unique_ptr<pdf::Document>> document = pdf::create_document(
      path, {.title = "KIVOTRACK tape labels", .creator = "kvtrack-util labels"});
  if (!document.ok()) return document.error();
  ParseResult<Drawn> drawn = draw_sheets(*document.value(), labelling, albums);
  // The document is destroyed before the file is removed, so that its destructor cannot touch the
  // path afterwards. The result holds only counts or an error, and outlives it.
  document.value().reset();
  if (!drawn.ok()) pdf::remove_unfinished(path);
  return drawn;
}

void report_damage(const ReadDamage& damage, Streams& s) {
  for (const auto& line : damage.lines) s.err << kPrefix << line << "\n";
  s.err << kPrefix << "the catalogue is damaged; every album that could be read was labelled\n";
}

// The albums asked for, in tape number order, as export reads them; nothing when the catalogue
// cannot be read (its stop told, the exit status in `stop_status`).
std::optional<ReadDamage> chosen_albums(FileIo& io, const std::string& directory,
                                        const Labelling& labelling, Streams& s,
                                        std::vector<AlbumRecord>& albums, int& stop_status) {
  std::optional<ReadDamage> damage = read_every_album(
      io, directory, AlbumOrder::kRecord, s,
      [&](const AlbumRecord& album) {
        if (wanted(labelling, album)) albums.push_back(album);
      },
      stop_status);
  // A stable sort keeps albums that share a tape number in the order they were read, so the same
  // catalogue gives the same sheets each time.
  std::stable_sort(albums.begin(), albums.end(), [](const AlbumRecord& a, const AlbumRecord& b) {
    return a.TAPENUM < b.TAPENUM;
  });
  return damage;
}

}  // namespace

int print_labels(const LabelsRequest& request, FileIo& io, const std::string& directory,
                 Streams& s) {
  ParseResult<Labelling> labelling = read_request(request);
  // Told before the catalogue is opened, and before the build is checked, so that a wrong option
  // is a usage error in a build without labels too.
  if (!labelling.ok()) return usage_error(labelling.error().message, s);
  if (!preview::pdf_available() || !barcode::available()) {
    s.err << kPrefix << "this kvtrack-util was built without labels (cairo or libzint missing)\n";
    return exit_status::kFailed;
  }
  std::vector<AlbumRecord> albums;
  int stop_status = exit_status::kDone;
  const std::optional<ReadDamage> damage =
      chosen_albums(io, directory, labelling.value(), s, albums, stop_status);
  // No value means the reading stopped, with its message already told; a value may still hold
  // damage, and the albums that were read are then used.
  if (!damage) return stop_status;
  if (albums.empty()) {
    // The damage is told first, as it may be why no album was found.
    if (damage->any()) report_damage(*damage, s);
    s.err << kPrefix << nothing_to_label(labelling.value()) << "; no PDF written\n";
    return exit_status::kFailed;
  }
  ParseResult<Drawn> drawn = write_labels(request.pdf_path, labelling.value(), albums);
  if (!drawn.ok()) {
    s.err << "kvtrack-util: " << drawn.error().message << "\n";
    return exit_status::kFailed;
  }
  s.out << request.pdf_path << ": " << drawn.value().labels
        << (drawn.value().labels == 1 ? " label on " : " labels on ") << drawn.value().pages
        << (drawn.value().pages == 1 ? " page\n" : " pages\n");
  // The PDF stays when the catalogue is damaged, but the status is a failure, so that a script
  // does not take the labels for complete.
  if (!damage->any()) return exit_status::kDone;
  report_damage(*damage, s);
  return exit_status::kFailed;
}

// The same two conditions as in print_labels, to be changed together. The note brings its own line
// breaks and is empty otherwise, so it can be added to the help text without a test.
const char* labels_build_note() {
  return preview::pdf_available() && barcode::available()
             ? ""
             : "\nThis kvtrack-util was built without libzint or cairo: labels is not available.\n";
}

}  // namespace kv::tool
