#include "data/catalogue_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include "data/album_record.h"
#include "data/catalogue_files.h"
#include "data/declarations.h"
#include "data/fatal_stop_lines.h"
#include "data/record_carry_over.h"
#include "data/release_ids.h"
#include "engine/bytes.h"
#include "engine/entry_block.h"
#include "engine/keyed_file.h"
#include "engine/set_aside.h"
#include "platform/counted.h"
#include "platform/cp437.h"
#include "platform/os_error.h"

namespace kv {
namespace {

// "path: " and the stop's lines; a write refused for want of room or of permission says which
// in plain words first ("KVTRACK.K01.NEW: permission denied: ACCESS DENIED / ...").
std::string describe(const FileError& e, FileIo& io) {
  std::string text = e.path + ": ";
  if (const std::string words = os_error_words(e.os_error);
      e.fault == FileFault::kOs && !words.empty()) {
    text += words + ": ";
  }
  auto lines = fatal_stop_lines(e, "", io);
  if (!e.path.empty() && lines.back() == io.full_path(e.path)) {  // named first, not again
    lines.pop_back();
    if (!lines.empty() && lines.back().ends_with(':')) lines.back().pop_back();
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    text += (i ? " / " : "") + lines[i];
  }
  if (!e.detail.empty()) text += " (" + e.detail + ")";
  return text;
}

std::string slot_list(const std::vector<SetAsideSlot>& slots) {
  std::string text;
  for (const auto& s : slots) text += (text.empty() ? "" : ", ") + std::to_string(s.slot);
  return text;
}

// What a read-only open of a data file found that was not whole: an interrupted run is the
// program's to recover and only noted; damage is a problem that repair mends.
void report_census(const DataFile& data, const std::string& name, CheckReport& r) {
  const SlotCensus& c = data.census();
  const bool interrupted = !data.header_was_damaged() && !data.header().clean;
  auto& damage = interrupted ? r.notes : r.problems;
  if (data.writer()) {
    r.notes.push_back(name + ": in use by " + holder_named(*data.writer()) +
                      "; checked as its last finished " + "operation left it");
  }
  if (!data.header_was_damaged() && data.version_found() != kDataFileVersion) {
    r.notes.push_back(name + ": of format version " + std::to_string(data.version_found()) +
                      ", read as it is; the next program that opens it to write writes its " +
                      "header as version " + std::to_string(kDataFileVersion));
  }
  if (data.header_was_damaged()) {
    r.problems.push_back(name + ": the header is damaged; kvtrack-util repair makes it anew");
  } else if (interrupted && data.writer()) {
    // Not closed yet by the run that has it open: nothing to recover.
  } else if (interrupted) {
    r.notes.push_back(name + ": not closed by the run that last changed it; the next start " +
                      "recovers it");
  } else if (!data.whole_on_open()) {
    r.problems.push_back(name + ": the file length does not match its header");
  }
  if (!c.damaged.empty()) {
    damage.push_back(name + ": " + counted(c.damaged.size(), "slot does", "slots do") +
                     " not hold together (slot " + slot_list(c.damaged) +
                     "); repair sets them aside into " + kSetAsideName);
  }
  if (c.dropped_batch > 0) {
    r.notes.push_back(name + ": a bulk import of " + counted(c.dropped_batch, "record", "records") +
                      " was never committed; the next start drops it");
  }
}

const char* stale_text(StaleKey stale) {
  switch (stale) {
    case StaleKey::kInterrupted:
      return "out of date after an interrupted run; the next start rebuilds it";
    case StaleKey::kBeingChanged:
      return "being brought up to date by the run that has the catalogue open; checked against "
             "the records instead";
    case StaleKey::kOtherSet:
      return "belongs to another catalogue and is not used; kvtrack-util repair rebuilds it";
    case StaleKey::kOtherCopy:
      return "was brought up to another copy of this catalogue and is not used; the next start "
             "rebuilds it";
    case StaleKey::kEarlierVersion:
      return "written by an earlier version; the next start rebuilds it";
    case StaleKey::kNone:
      break;
  }
  return "";
}

// The entries the records give, in one block, and their order: 64 bytes an album for NAMEKEY,
// without a string each.
struct Expected {
  EntryBlock entries;
  std::vector<uint32_t> order;
};

Expected expected_entries(KeyedFile& file, size_t index, KeyAttributes attributes) {
  const KeyDeclaration& declared = file.declaration().keys[index];
  Expected expected{EntryBlock(declared.length() + 4u), {}};
  file.data().scan([&](uint32_t number, const std::vector<uint8_t>& record) {
    if (attributes.blanks_left_out && declared.is_blank(record)) return;
    expected.entries.add(declared, record.data(), number);
  });
  expected.order = expected.entries.sorted();
  return expected;
}

// The entries of the key file, given in key order, against those the records give: each found
// is matched to the next expected at or after it, so that the counts need no copy of the key.
class EntryMatch {
 public:
  explicit EntryMatch(const Expected& expected) : expected_(expected) {}
  void found(const std::string& entry) {
    const size_t length = expected_.entries.length();
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.data());
    while (next_ < expected_.order.size() && compare(next_, bytes, length) < 0) {
      ++next_;
      ++missing_;
    }
    if (entry.size() == length && next_ < expected_.order.size() &&
        compare(next_, bytes, length) == 0) {
      ++next_;
    } else {
      ++extra_;
    }
  }
  void tell(const std::string& name, CheckReport& r) {
    missing_ += expected_.order.size() - next_;
    next_ = expected_.order.size();
    if (missing_ == 0 && extra_ == 0) return;
    r.problems.push_back(name + ": " + counted(missing_, "entry", "entries") + " missing, " +
                         counted(extra_, "entry", "entries") + " for no record");
  }

 private:
  int compare(size_t i, const uint8_t* entry, size_t length) const {
    return std::memcmp(expected_.entries.at(expected_.order[i]), entry, length);
  }
  const Expected& expected_;
  size_t next_ = 0;
  size_t missing_ = 0, extra_ = 0;
};

// Why the key file is not used as it stands. An import killed before its commit may have put
// key files built with its batch in place already: they carry the stamp of the album file as the
// batch left it, and are out of date as every key file of an interrupted run is, since the next
// start drops the batch and rebuilds them all.
StaleKey staleness_of(KeyedFile& file, size_t index) {
  const StaleKey stale = file.key_was_stale(index);
  if (stale == StaleKey::kNone && file.data().census().dropped_batch > 0) {
    return StaleKey::kInterrupted;
  }
  return stale;
}

void check_key(KeyedFile& file, size_t index, CheckReport& r) {
  const std::string name = file.declaration().keys[index].name + " (" + file.key_path(index) + ")";
  KeyIndex& key = file.key(index);
  const StaleKey stale = staleness_of(file, index);
  const bool foreign = stale == StaleKey::kOtherSet || stale == StaleKey::kOtherCopy;
  auto& about_stale = foreign ? r.problems : r.notes;
  if (stale != StaleKey::kNone) about_stale.push_back(name + ": " + stale_text(stale));
  const Expected expected = expected_entries(file, index, key.attributes());
  if (!key.attributes().duplicates) {
    const size_t value_length = expected.entries.length() - 4;
    auto same_value = [&](uint32_t a, uint32_t b) {
      return std::memcmp(expected.entries.at(a), expected.entries.at(b), value_length) == 0;
    };
    if (std::adjacent_find(expected.order.begin(), expected.order.end(), same_value) !=
        expected.order.end()) {
      r.problems.push_back(name + ": a value held twice in a key that refuses duplicates");
    }
  }
  KeyFile* on_disk = file.key_file(index);
  if (!on_disk || stale != StaleKey::kNone) return;  // built from the records, or to be rebuilt
  EntryMatch match(expected);
  for (const auto& p : on_disk->verify([&](const std::string& e) { match.found(e); })) {
    r.problems.push_back(name + ": " + p);
  }
  match.tell(name, r);
}

std::optional<int16_t> highest_tape(DataFile& data) {
  std::optional<int16_t> highest;
  data.scan([&](uint32_t, const std::vector<uint8_t>& record) {
    int16_t tape = get_int16(record.data() + album_layout::kTapenum);
    if (!highest || tape > *highest) highest = tape;
  });
  return highest;
}

// A blank REORDER: not marked for reorder, but not what the form stores either (Y or N).
bool blank_reorder_mark(const std::vector<uint8_t>& record) {
  constexpr const AlbumField& reorder = album_field("REORDER");
  const std::string_view mark(reinterpret_cast<const char*>(record.data()) + reorder.offset,
                              reorder.width);
  return mark.find_first_not_of(' ') == std::string_view::npos;
}

// Not closed by a run that changed it: by one that ended without closing it, or by the one that
// has it open now; either brings the counter up to the tapes it stored when it closes the file
// or the next start recovers it.
bool left_open_by_a_run(const DataFile& data) {
  return !data.header_was_damaged() && !data.header().clean;
}

// A file in use by a running writer, or too busy to be read: not a problem of the catalogue, and
// not for check or repair to report as one.
bool about_sharing(const FileError& e) {
  return e.fault == FileFault::kInUse || e.fault == FileFault::kBusy;
}

// ---- the release ids ----

std::string release_name() {
  return kReleaseFileName;
}

// The entries that count, against the album file: each names an album imported under its tape
// number (live, or deleted since), and no album twice. Gives how many do not, and how many
// albums two entries name.
struct EntriesAgainstAlbums {
  std::vector<ReleaseEntry> fitting;
  size_t no_album = 0, twice = 0;
};
EntriesAgainstAlbums fit_entries(DataFile& album, const std::vector<ReleaseEntry>& entries) {
  EntriesAgainstAlbums out;
  std::set<uint32_t> records;
  for (const ReleaseEntry& e : entries) {
    if (entry_fit(album, e) == EntryFit::kNoAlbum) {
      ++out.no_album;
    } else if (!records.insert(e.record).second) {
      ++out.twice;
    } else {
      out.fitting.push_back(e);
    }
  }
  return out;
}

// KVTRACK.RID, read with the album file open: whole, of this catalogue, each entry naming an
// album held. Pending entries of an import that the album file holds uncommitted are only
// noted: the next start drops them with its albums.
void check_release_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                        DataFile& album, CheckReport& r) {
  const ReleaseFile held = read_release_file(io, device_errors, directory);
  const std::string name = release_name();
  if (held.state == ReleaseFile::State::kMissing) return;
  if (held.state == ReleaseFile::State::kUnreadable) {
    r.problems.push_back(name + " " + held.problem);
    return;
  }
  if (held.state == ReleaseFile::State::kDamaged) {
    r.problems.push_back(name + ": " + held.problem +
                         "; kvtrack-util repair keeps the release ids of the albums held");
  } else if (held.catalogue_id != album.identity()) {
    r.problems.push_back(name + ": belongs to another catalogue; kvtrack-util repair empties it");
    return;
  }
  std::vector<ReleaseEntry> counted_entries = held.committed;
  if (pending_committed(held, album.header())) {
    counted_entries.insert(counted_entries.end(), held.pending.begin(), held.pending.end());
  } else {
    r.notes.push_back(name + ": " + counted(held.pending.size(), "release id", "release ids") +
                      " of an import not committed; the next start drops them with its albums");
  }
  if (held.bytes_past_entries > 0) {
    r.notes.push_back(name + ": " + counted(held.bytes_past_entries, "byte", "bytes") +
                      " after the entries, left by an import cut short; the next import writes "
                      "over them");
  }
  const EntriesAgainstAlbums fit = fit_entries(album, counted_entries);
  if (fit.no_album > 0) {
    r.problems.push_back(name + ": " +
                         counted(fit.no_album, "release id names", "release ids name") +
                         " no album imported under its tape number; kvtrack-util repair drops " +
                         (fit.no_album == 1 ? "it" : "them"));
  }
  if (fit.twice > 0) {
    r.problems.push_back(name + ": " + counted(fit.twice, "album is", "albums are") +
                         " named by two release ids; kvtrack-util repair keeps the first");
  }
}

// The file made anew from the entries that still name an album held, once the album file is
// salvaged (which dropped the pending entries of a batch it dropped: those left are committed).
// A file of another catalogue is emptied; one that cannot be read is left as it is.
void repair_release_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                         DataFile& album, CheckReport& r) {
  const ReleaseFile held = read_release_file(io, device_errors, directory);
  const std::string name = release_name();
  if (held.state == ReleaseFile::State::kMissing) return;
  if (held.state == ReleaseFile::State::kUnreadable) {
    r.notes.push_back(name + " " + held.problem + "; it is left as it is");
    return;
  }
  const bool foreign =
      held.state == ReleaseFile::State::kWhole && held.catalogue_id != album.identity();
  std::vector<ReleaseEntry> entries = held.committed;
  entries.insert(entries.end(), held.pending.begin(), held.pending.end());
  EntriesAgainstAlbums fit;
  if (!foreign) fit = fit_entries(album, entries);
  const size_t dropped =
      (foreign ? entries.size() : fit.no_album + fit.twice) + held.damaged_entries;
  const bool as_it_was = held.state == ReleaseFile::State::kWhole && !foreign && dropped == 0 &&
                         held.pending.empty() && held.bytes_past_entries == 0;
  if (!as_it_was) write_release_file(io, device_errors, directory, album.identity(), fit.fitting);
  std::string told = name + ": ";
  if (held.state == ReleaseFile::State::kDamaged) told += held.problem + "; ";
  if (foreign) told += "belonged to another catalogue; ";
  told += "kept " + counted(fit.fitting.size(), "release id", "release ids");
  if (dropped > 0) {
    told += ", dropped " + std::to_string(dropped) + " that named no album held";
  }
  r.notes.push_back(told);
}

// What the album file holds that the counter must not fall below.
struct TapesHeld {
  std::optional<int16_t> highest;
  bool recovered_at_next_start = false;  // which raises the counter by itself
  std::optional<std::string> writer;     // the run that has it open, which raises it at its end
};

// The album file; gives the highest tape number held, for the counter's check.
TapesHeld check_album_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                           const FileDeclaration& declaration, CheckReport& r) {
  try {
    KeyedFile file(io, device_errors, directory, declaration, DataOpen::kReadOnly);
    uint32_t live = 0, blank_marks = 0;
    file.data().scan([&](uint32_t, const std::vector<uint8_t>& record) {
      ++live;
      blank_marks += blank_reorder_mark(record);
    });
    report_census(file.data(), declaration.name, r);
    if (blank_marks > 0) {
      r.notes.push_back(declaration.name + ": " +
                        counted(blank_marks, "album holds", "albums hold") +
                        " a blank reorder mark, which the form never stores (an import of an "
                        "earlier release did); its reorder menu starts on Y for a blank, so an "
                        "Enter through MODIFY marks the album Y: pick N to keep it off the "
                        "reorder listing");
    }
    if (live != file.data().live() && file.data().census().damaged.empty()) {
      r.problems.push_back(declaration.name + ": header counts do not match the records");
    }
    for (size_t k = 0; k < file.key_count(); ++k) {
      try {
        check_key(file, k, r);
      } catch (const FileError& e) {
        if (about_sharing(e)) throw;
        r.problems.push_back(describe(e, io));
      }
    }
    check_release_file(io, device_errors, directory, file.data(), r);
    TapesHeld held{highest_tape(file.data()), left_open_by_a_run(file.data()),
                   file.data().writer()};
    file.close(true);
    return held;
  } catch (const FileError& e) {
    if (about_sharing(e)) throw;
    r.problems.push_back(describe(e, io));
  }
  return {};
}

void check_control_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                        const TapesHeld& tapes, CheckReport& r) {
  const FileDeclaration& declaration = control_file_declaration();
  try {
    KeyedFile file(io, device_errors, directory, declaration, DataOpen::kReadOnly);
    report_census(file.data(), declaration.name, r);
    std::vector<uint8_t> record;
    if (file.data().held() < 1 || file.data().read(1, record) != SlotStatus::kLive) {
      r.problems.push_back(declaration.name + ": holds no record 1; repair makes it anew");
    } else if (tapes.highest && get_int16(record.data()) < *tapes.highest) {
      const std::string below =
          declaration.name + ": LASTTAPE " + std::to_string(get_int16(record.data())) +
          " is below the highest tape number held, " + std::to_string(*tapes.highest);
      if (tapes.writer) {
        r.notes.push_back(below + "; " + holder_named(*tapes.writer) + " raises it when it ends");
      } else if (tapes.recovered_at_next_start) {
        r.notes.push_back(below + "; the next start raises it as it recovers the album file");
      } else {
        r.problems.push_back(below + "; the form's next ADD or an import raises it, repair " +
                             "raises it now");
      }
    }
    file.close(true);
  } catch (const FileError& e) {
    if (about_sharing(e)) throw;
    r.problems.push_back(describe(e, io));
  }
}

// ---- repair ----

void report_salvage(const DataFile& data, const std::string& name, CheckReport& r) {
  const SlotCensus& c = data.census();
  if (data.version_found() != kDataFileVersion && !data.header_was_damaged()) {
    r.notes.push_back(name + ": upgraded from format version " +
                      std::to_string(data.version_found()) + " to " +
                      std::to_string(kDataFileVersion));
  }
  if (data.header_was_damaged()) r.notes.push_back(name + ": the damaged header was made anew");
  std::string kept = name + ": kept " + counted(c.live, "record", "records");
  if (!c.damaged.empty()) {
    kept += ", set aside " + counted(c.damaged.size(), "damaged slot", "damaged slots") +
            " (slot " + slot_list(c.damaged) + ") into " + kSetAsideName;
  }
  if (c.cut_bytes > 0) kept += ", cut " + counted(c.cut_bytes, "byte", "bytes") + " of torn tail";
  if (c.dropped_batch > 0) {
    kept += ", dropped an uncommitted import of " + counted(c.dropped_batch, "record", "records");
  }
  r.notes.push_back(kept);
}

// The attributes a rebuilt key keeps: those of its key file when that can still be read and
// fits the key, else those of a new catalogue.
KeyAttributes kept_attributes(FileIo& io, DeviceErrors& device_errors, KeyedFile& file,
                              size_t index) {
  const KeyDeclaration& declared = file.declaration().keys[index];
  try {
    KeyFile old(io, device_errors, file.key_path(index), 8, true);
    if (old.header().key_length == declared.length()) return old.header().attributes;
  } catch (const FileError&) {
    // Missing or unreadable.
  }
  return declared.new_file_attributes;
}

std::string names_of(const std::vector<uint8_t>& record) {
  const AlbumRecord album = decode_album(record.data());
  return cp437::to_utf8(album.NAME.trimmed()) + " / " + cp437::to_utf8(album.ALBUM.trimmed());
}

// Of whole records that share a value a key refusing duplicates may hold once (a copy merged by
// hand can give two albums one tape number), the one added first is kept; each later one is set
// aside into KVTRACK.BAD and deleted, and told with both albums' names.
void set_aside_duplicates(FileIo& io, DeviceErrors& device_errors, KeyedFile& file, size_t index,
                          KeyAttributes attributes, CheckReport& r) {
  if (attributes.duplicates) return;
  const KeyDeclaration& declared = file.declaration().keys[index];
  DataFile& data = file.data();
  // The entries in key order put the records of one value side by side, lowest number first.
  EntryBlock entries(declared.length() + 4u);
  data.scan([&](uint32_t number, const std::vector<uint8_t>& record) {
    if (attributes.blanks_left_out && declared.is_blank(record)) return;
    entries.add(declared, record.data(), number);
  });
  const std::vector<uint32_t> order = entries.sorted();
  const size_t value_length = declared.length();
  auto number_of = [&](uint32_t i) { return bytes::get32be(entries.at(i) + value_length); };
  std::vector<std::pair<uint32_t, uint32_t>> later;  // a record, and the first with its value
  for (size_t i = 1, first = 0; i < order.size(); ++i) {
    if (std::memcmp(entries.at(order[i]), entries.at(order[first]), value_length) != 0) {
      first = i;
    } else {
      later.emplace_back(number_of(order[i]), number_of(order[first]));
    }
  }
  if (later.empty()) return;
  std::sort(later.begin(), later.end());  // told in record order
  std::vector<SetAsideSlot> slots;
  for (const auto& [number, kept] : later) slots.push_back(data.slot_as_stored(number));
  append_set_aside(io, device_errors, data.path(), file.declaration().set_aside_name, slots);
  std::vector<uint8_t> record, kept_record;
  for (const auto& [number, kept] : later) {
    data.read(number, record);
    data.read(kept, kept_record);
    data.mark_deleted(number, record, stage::kClose);
    const std::string value = index == 0 ? "tape number " + std::to_string(get_int16(record.data()))
                                         : "its " + declared.name + " value";
    r.notes.push_back(file.declaration().name + ": record " + std::to_string(number) + " (" +
                      names_of(record) + ") holds " + value + ", as record " +
                      std::to_string(kept) + " (" + names_of(kept_record) +
                      ") does; set aside into " + kSetAsideName + " and deleted");
  }
}

// The album file salvaged and both keys rebuilt; gives the highest tape number held.
std::optional<int16_t> repair_album_file(FileIo& io, DeviceErrors& device_errors,
                                         const std::string& directory,
                                         const AlbumFileLayout& layout, CheckReport& r,
                                         uint64_t& catalogue_id) {
  const FileDeclaration& declaration = layout.declaration;
  const uint16_t key_count = static_cast<uint16_t>(declaration.keys.size());
  if (auto from = carry_over_records(io, device_errors, path_in(directory, declaration.name),
                                     key_count, layout.earlier, layout.current)) {
    r.notes.push_back(declaration.name + ": records carried over from record layout " +
                      std::to_string(from->version) + " (" + std::to_string(from->length) +
                      " bytes) to record layout " + std::to_string(layout.current.version) + " (" +
                      std::to_string(layout.current.length) + " bytes)");
  }
  AlbumRecovery dropping_a_batch(io, device_errors, directory);
  KeyedFile file(io, device_errors, directory, declaration, DataOpen::kSalvage, &dropping_a_batch);
  ReadersHeldOut repairing(file.data(), stage::kOpen);  // until the file is closed again
  report_salvage(file.data(), declaration.name, r);
  std::vector<KeyAttributes> attributes;
  for (size_t k = 0; k < file.key_count(); ++k) {
    attributes.push_back(kept_attributes(io, device_errors, file, k));
    set_aside_duplicates(io, device_errors, file, k, attributes[k], r);
  }
  for (size_t k = 0; k < file.key_count(); ++k) {
    file.rebuild_key(k, attributes[k]);
    r.notes.push_back(file.key_path(k) + ": rebuilt with " +
                      counted(file.data().live(), "record", "records"));
  }
  repair_release_file(io, device_errors, directory, file.data(), r);
  auto highest = highest_tape(file.data());
  catalogue_id = file.data().identity();
  file.close(true);
  return highest;
}

// CONTROL.DAT salvaged, or made anew when it is missing, not a control file or without its
// record 1; its counter never left below the highest tape number held.
void repair_control_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                         std::optional<int16_t> highest, uint64_t catalogue_id, CheckReport& r) {
  const FileDeclaration& declaration = control_file_declaration();
  const int16_t floor = highest.value_or(0);
  std::optional<int16_t> stored;
  try {
    KeyedFile file(io, device_errors, directory, declaration, DataOpen::kSalvage);
    ReadersHeldOut repairing(file.data(), stage::kOpen);
    report_salvage(file.data(), declaration.name, r);
    std::vector<uint8_t> record;
    if (file.data().held() >= 1 && file.data().read(1, record) == SlotStatus::kLive) {
      stored = get_int16(record.data());
      if (*stored < floor) {
        put_int16(record.data(), floor);
        file.data().rewrite(1, record, stage::kClose);
        r.notes.push_back(declaration.name + ": LASTTAPE raised from " + std::to_string(*stored) +
                          " to " + std::to_string(floor) + ", the highest tape number held");
      }
    }
    file.close(true);
  } catch (const FileError& e) {
    bool replaceable = (e.fault == FileFault::kOs && e.os_error == ENOENT) ||
                       e.fault == FileFault::kNotDataFile ||
                       e.fault == FileFault::kRecordDeclaration;
    if (!replaceable) throw;
    r.notes.push_back(describe(e, io));
  }
  if (stored) return;
  replace_control_file(io, device_errors, directory, floor, catalogue_id);
  r.notes.push_back(declaration.name + ": made anew with LASTTAPE " + std::to_string(floor) +
                    ", the highest tape number held");
}

}  // namespace

CheckReport check_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                            const AlbumFileLayout& layout) {
  refuse_newer_files(io, directory, layout.declaration);  // nothing of it this program can judge
  CheckReport report;
  TapesHeld tapes = check_album_file(io, device_errors, directory, layout.declaration, report);
  check_control_file(io, device_errors, directory, tapes, report);
  return report;
}

// Repair makes new files beside the old ones (the key files and CONTROL.DAT under a temporary
// name, KVTRACK.BAD). Where the directory lets nobody make a file it changes nothing at all:
// begun, it would leave a salvaged album file beside key files it could not rebuild.
void require_files_can_be_made(FileIo& io, DeviceErrors& device_errors,
                               const std::string& directory) {
  const std::string probe =
      pending_path(path_in(directory, key_file_name(album_file_declaration().name, 1)));
  io.remove(probe);
  DiskFile file(io, device_errors, probe);
  file.open(OpenMode::kCreateNew, stage::kOpenKeys);
  file.close_quietly();
  io.remove(probe);
}

CheckReport repair_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                             const AlbumFileLayout& layout) {
  refuse_newer_files(io, directory, layout.declaration);  // before anything is written
  CheckReport repaired;
  try {
    require_files_can_be_made(io, device_errors, directory);
  } catch (const FileError& e) {
    repaired.problems.push_back(describe(e, io) + "; nothing was changed");
    return repaired;
  }
  try {
    uint64_t catalogue_id = 0;
    auto highest = repair_album_file(io, device_errors, directory, layout, repaired, catalogue_id);
    repair_control_file(io, device_errors, directory, highest, catalogue_id, repaired);
  } catch (const FileError& e) {
    if (about_sharing(e)) throw;
    repaired.problems.push_back(describe(e, io));
    return repaired;
  }
  CheckReport report = check_catalogue(io, device_errors, directory, layout);
  report.notes.insert(report.notes.begin(), repaired.notes.begin(), repaired.notes.end());
  return report;
}

}  // namespace kv
