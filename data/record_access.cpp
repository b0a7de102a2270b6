#include "data/record_access.h"

#include <ctime>
#include <new>
#include <optional>
#include <set>

#include "data/catalogue_files.h"
#include "data/declarations.h"
#include "data/error_log.h"
#include "data/fatal_stop_lines.h"
#include "data/release_ids.h"
#include "data/tape_counter.h"
#include "engine/keyed_file.h"
#include "platform/file_io.h"
#include "platform/program_end.h"

namespace kv {
namespace {

// The operations' messages in the fatal-stop window.
constexpr const char* kInSet = "FILE SYSTEM ERROR IN SET";
constexpr const char* kInNext = "ERROR IN NEXT";
constexpr const char* kInPrevious = "ERROR IN PREVIOUS";
constexpr const char* kInGet = "ERROR FROM GET";
constexpr const char* kInAdd = "FILE SYSTEM ERROR IN ADD";
constexpr const char* kInPut = "ERROR IN PUT";
constexpr const char* kInDelete = "ERROR IN DELETE";
constexpr const char* kInClose = "ERROR IN CLOSE";
constexpr const char* kOperationStage = "";  // a write of the operation itself

constexpr int kRecordOrder = -1;

}  // namespace

struct Catalogue::State {
  struct Current {
    uint32_t record_number = 0;
    std::vector<std::optional<std::string>> entries;  // as last read, added or rewritten
    std::vector<uint8_t> stored;
  };
  enum class Passed { kNone, kEnd, kBeginning };
  struct Access {
    const FileDeclaration* declaration = nullptr;
    std::unique_ptr<KeyedFile> file;
    int order = kRecordOrder;
    bool fresh = false, end = false, beginning = false;
    Passed passed = Passed::kNone;
    bool has_position = false;
    uint32_t position = 0;       // record order
    std::string position_entry;  // key order
    std::string next_entry;      // the entry a step goes to, its bytes used again
    std::optional<Current> current;
    std::vector<uint8_t> spare_record;  // a buffer to read the next record into
    bool space_refused = false;
    // An operation that failed after it had begun to write: the file is closed without being
    // stamped as up to date, and the next open recovers it. Every other file is closed cleanly.
    bool half_done = false;
    // Values that keys refusing duplicates gave up since the data file was last synced. A
    // record that takes one again is written only after a sync: otherwise a power cut could
    // keep the new record and lose the change that freed the value, leaving it held twice.
    std::set<std::string> freed_unique_values;
  };

  State(std::string dir, FatalStopHandler& f, DeviceErrors& d, FileIo& i,
        const FileDeclaration& album_file)
      : directory(std::move(dir)), fatal(f), device_errors(d), io(i) {
    album.declaration = &album_file;
    control.declaration = &control_file_declaration();
  }

  std::string directory;
  FatalStopHandler& fatal;
  DeviceErrors& device_errors;
  FileIo& io;
  Access album, control;
  int error = err::kOk;
  // The highest tape number an ADD or PUT of this run stored: LASTTAPE on disk is brought up to
  // it at the end of the run, so that no later ADD is offered a number already held.
  std::optional<int16_t> highest_tape_stored;
  // A rewrite of the counter to a tape this run stored that the disk refused: it is left to the
  // end of the run, and the reads of the counter until then give that tape.
  bool counter_left_to_the_end = false;
  bool versions_looked_at = false;  // at the first open of the run
};

Catalogue::Catalogue(FileIo& io, std::string directory, FatalStopHandler& fatal,
                     DeviceErrors& device_errors, const FileDeclaration& album_file)
    : state_(std::make_unique<State>(std::move(directory), fatal, device_errors, io, album_file)) {}

Catalogue::~Catalogue() {
  try {
    close_all();
  } catch (...) {
    // The run is ending; a file that could not be closed cleanly is recovered when next opened.
  }
}

// ---- the record operations, on the access state of one file ----

class RecordOperations {
 public:
  using State = Catalogue::State;
  using Access = State::Access;

  RecordOperations(Catalogue& catalogue, State& state, DataFileId id)
      : catalogue_(catalogue),
        state_(state),
        a_(id == DataFileId::kAlbum ? state.album : state.control),
        id_(id) {}

  // While an operation that may write runs, the readers beside the program wait
  // (engine/file_sharing.h); reading on in an order keeps nobody out.
  class ReadersOut {
   public:
    explicit ReadersOut(Access& a) : a_(a) {}
    ~ReadersOut() {
      if (held_ && a_.file) a_.file->data().let_readers_in();
    }
    void hold() {
      if (held_ || !a_.file) return;
      a_.file->data().hold_readers_out(kOperationStage);
      held_ = true;
    }

   private:
    Access& a_;
    bool held_ = false;
  };
  enum class Writes { kNever, kMay };

  // Runs one operation, turning a failure of the file manager into code 5 or a fatal stop.
  template <typename Body>
  int run(const char* message, Writes writes, bool may_refuse_space, Body body) {
    message_ = message;
    const uint64_t writes_before = a_.file ? a_.file->writes() : 0;
    ReadersOut readers_out(a_);
    if (writes == Writes::kMay) readers_out_ = &readers_out;
    try {
      if (readers_out_) readers_out_->hold();
      state_.error = body();
    } catch (const FileError& e) {
      if (may_refuse_space && e.refuses_write() && !a_.space_refused) {
        // Refused before anything was changed: what was written ahead is given back.
        if (a_.file) a_.file->give_back_reserved();
        a_.space_refused = true;
        state_.error = err::kFileSpace;
        log_refusal(e, message);
      } else {
        failed(writes_before);
        stop(fatal_stop_lines(e, message, state_.io));
      }
    } catch (const std::bad_alloc&) {
      failed(writes_before);
      stop(fatal_stop_lines(FileError::of(FileFault::kNoMemory), message, state_.io));
    } catch (...) {
      // The run ends inside the operation (ABORT at the disk prompt).
      failed(writes_before);
      throw;
    }
    return state_.error;
  }

  // The form shows one code for every write the operating system refused; the error log says
  // which refusal it was (a full disk, a directory the user may not write) and of which file.
  void log_refusal(const FileError& e, const char* message) {
    std::vector<std::string> lines = fatal_stop_lines(e, message, state_.io);
    lines.front() = catalogue_.last_error();
    append_error_log(state_.io, state_.directory, lines, std::time(nullptr),
                     kRefusedOperationEntry);
  }

  // A write refused once the operation was as good as done, and what became of it.
  void log_finished_despite(const FileError& e, const char* what_became) {
    std::vector<std::string> lines = fatal_stop_lines(e, message_, state_.io);
    lines.push_back(what_became);
    append_error_log(state_.io, state_.directory, lines, std::time(nullptr), kRefusedWriteEntry);
  }

  // Once the record's slot is written, the data file (the one source of truth) holds the
  // operation, and it is finished whatever its key files do: a key file that refuses a write now
  // (a full copy-on-write disk, a file system turned read-only) was marked in use before the
  // record was written, so the next start rebuilds it; the run holds the key in memory from here
  // on, and a later change that needs the key file makes it anew or is refused.
  template <typename Change>
  void change_key(size_t key, Change change) {
    try {
      change(a_.file->writable_key(key));
    } catch (const FileError& e) {
      if (!e.refuses_write()) throw;
      hold_key_for_the_run(key, e);
    }
  }

  void hold_key_for_the_run(size_t key, const FileError& refusal) {
    a_.file->hold_key_in_memory(key);
    a_.space_refused = true;
    log_finished_despite(refusal,
                         "THE OPERATION WAS DONE; THE KEY FILE IS REBUILT AT THE NEXT START");
  }

  // What an operation reads of its keys after its record is written: a changed page that the
  // cache lets go to make room is written then, and a refusal of that write is met as a key
  // change meets it (change_key); the read is made again on the key held in memory.
  template <typename Read>
  void read_after_written(Read read) {
    for (size_t tries = 0;; ++tries) {
      try {
        read();
        return;
      } catch (const FileError& e) {
        const std::optional<size_t> key = key_of(e.path);
        if (!e.refuses_write() || !key || tries == a_.file->key_count()) throw;
        hold_key_for_the_run(*key, e);
      }
    }
  }

  std::optional<size_t> key_of(const std::string& path) const {
    for (size_t k = 0; k < a_.file->key_count(); ++k) {
      if (a_.file->key_path(k) == path && a_.file->key_file(k)) return k;
    }
    return std::nullopt;
  }

  // Before the record is written, every key file the operation changes is marked in use: a
  // refusal of the mark comes before anything has changed.
  void mark_keys_in_use(const std::vector<bool>& changed) {
    for (size_t k = 0; k < changed.size(); ++k) {
      if (changed[k]) a_.file->writable_key(k).mark_in_use();
    }
  }

  // A rewrite of the counter that the disk refuses, bringing it to a tape this run stored: the
  // end of the run raises the counter to that tape anyway (and so does the recovery of a run
  // that does not end), so the rewrite is left to it and the PUT is done.
  bool counter_left_to_the_end(const FileError& e) {
    const std::optional<int16_t>& highest = state_.highest_tape_stored;
    if (id_ != DataFileId::kControl || !e.refuses_write() || a_.space_refused || !highest ||
        catalogue_.control.LASTTAPE > *highest) {
      return false;
    }
    state_.counter_left_to_the_end = true;
    a_.space_refused = true;
    log_finished_despite(e, "THE OPERATION WAS DONE; THE COUNTER IS WRITTEN AT THE END OF THE RUN");
    return true;
  }

  // An operation that failed gives back the pages it wrote ahead (so a full disk has room for
  // the error log); when it had already begun to write, its file is left to be recovered.
  void failed(uint64_t writes_before) {
    if (!a_.file) return;
    a_.file->give_back_reserved();
    if (a_.file->writes() != writes_before) a_.half_done = true;
  }

  [[noreturn]] void stop(std::vector<std::string> lines) {
    state_.fatal.fatal_stop(FatalStop{std::move(lines)});
    // A handler never returns; should one do so, the run still ends.
    throw ProgramEnd{exit_status::kFatalStop};
  }

  // A recovery of the album file raises LASTTAPE to the highest tape number it keeps before the
  // file counts as closed cleanly again (data/tape_counter.h), and drops the release ids of an
  // import whose batch it drops (data/release_ids.h). A record operation that opens CONTROL.DAT
  // (the form reads the counter before every ADD) raises it to the highest tape number held. The
  // first open of the run looks at the version of every file of the catalogue, the key files
  // too, which are opened only when their key is needed: a file of a newer KIVOTRACK stops the
  // run before anything of the catalogue is shown, printed or typed.
  void open(bool raise_to_tapes_held = true) {
    if (a_.file) return;
    if (!state_.versions_looked_at) {
      refuse_newer_files(state_.io, state_.device_errors, state_.directory, a_.declaration->name,
                         *state_.album.declaration);
      state_.versions_looked_at = true;
    }
    CounterRaise raise([this](int16_t tape) {
      RecordOperations(catalogue_, state_, DataFileId::kControl).raise_counter(tape);
    });
    AlbumRecovery recovery(state_.io, state_.device_errors, state_.directory, &raise);
    a_.file = std::make_unique<KeyedFile>(state_.io, state_.device_errors, state_.directory,
                                          *a_.declaration, DataOpen::kUse,
                                          id_ == DataFileId::kAlbum ? &recovery : nullptr);
    if (readers_out_) readers_out_->hold();
    if (raise_to_tapes_held && id_ == DataFileId::kControl) raise_counter_to_tapes_held();
  }

  // With the album file open, LASTTAPE is raised to the highest tape number held (TAPEKEY's last
  // entry, one descent), whatever the clean marks say: files that a power cut or a copy left with
  // the counter behind their albums never have the next ADD offered a number already held. What
  // keeps it from that (TAPEKEY missing or damaged, a full disk) leaves the counter as it is:
  // the ADD meets the same and says so.
  void raise_counter_to_tapes_held() {
    if (!state_.album.file || !state_.control.file) return;
    try {
      const std::optional<int16_t> highest = highest_tape_held(state_.album.file->key(0));
      if (highest) {
        RecordOperations(catalogue_, state_, DataFileId::kControl)
            .raise_counter(*highest, stage::kOpen);
      }
    } catch (const FileError&) {
    }
  }

  // Brings LASTTAPE on disk up to `tape`, leaving the control buffer as it is. A CONTROL.DAT
  // that cannot be opened is left alone: the form meets it where it reads it. Failing to write
  // it is a FileError.
  void raise_counter(int16_t tape, const char* stage = stage::kClose) {
    try {
      open(false);
      std::vector<uint8_t> record;
      DataFile& data = a_.file->data();
      if (data.held() < 1 || data.read(1, record) != SlotStatus::kLive) return;
    } catch (const FileError&) {
      return;
    }
    raise_stored_counter(*a_.file, tape, stage);
  }

  // An album's ADD is followed by the rewrite of the counter, which the user takes for a part of
  // it: the counter's in-use mark, the one step of that rewrite that may find the disk full, is
  // made first, so that a refusal comes before the album is stored. CONTROL.DAT is marked only
  // when the form has read it, as it does before every ADD.
  void mark_counter_in_use() {
    if (id_ != DataFileId::kAlbum || !state_.control.file) return;
    state_.control.file->data().mark_in_use(kOperationStage);
  }

  void note_stored_tape() {
    if (id_ != DataFileId::kAlbum) return;
    int16_t tape = catalogue_.album.TAPENUM;
    auto& highest = state_.highest_tape_stored;
    if (!highest || tape > *highest) highest = tape;
  }

  void reset(int order, uint32_t count) {
    a_.order = order;
    a_.has_position = false;
    a_.passed = State::Passed::kNone;
    a_.fresh = count > 0;
    a_.end = a_.beginning = count == 0;
  }

  int set_record_order() {
    open();
    reset(kRecordOrder, a_.file->data().live());
    return err::kOk;
  }

  int set_key_order(size_t key) {
    open();
    reset(static_cast<int>(key), a_.file->key(key).entries());
    return err::kOk;
  }

  std::vector<uint8_t> buffer() const {
    std::vector<uint8_t> bytes(a_.declaration->record_length);
    if (id_ == DataFileId::kAlbum) {
      encode(catalogue_.album, bytes.data());
    } else {
      encode(catalogue_.control, bytes.data());
    }
    return bytes;
  }

  void fill_buffer(const std::vector<uint8_t>& bytes) {
    if (id_ == DataFileId::kAlbum) {
      catalogue_.album = decode_album(bytes.data());
    } else {
      catalogue_.control = decode_control(bytes.data());
    }
  }

  std::vector<std::optional<std::string>> entries(const std::vector<uint8_t>& record,
                                                  uint32_t number) {
    std::vector<std::optional<std::string>> out;
    for (size_t k = 0; k < a_.file->key_count(); ++k) {
      out.push_back(a_.file->key_is_open(k) ? a_.file->entry_for(k, record, number) : std::nullopt);
    }
    return out;
  }

  // The current record is no more; its bytes' buffer is kept for the next read.
  void drop_current() {
    if (a_.current) a_.spare_record = std::move(a_.current->stored);
    a_.current.reset();
  }

  // A key whose entries do not fit the records (a key file of another copy that passed for this
  // one, a page changed in a way its checksum does not show) is damaged: it is set aside to be
  // rebuilt at the next open, and the run stops naming it, before anything is shown, changed or
  // removed through it.
  [[noreturn]] void damaged_key(size_t key, const std::string& detail,
                                const char* step = stage::kGetNode) {
    const std::string path = a_.file->key_path(key);
    a_.file->set_key_aside(key);
    throw FileError::of(FileFault::kInvalidKeyFile, step, path, detail);
  }

  // Reads a live record into the buffer and makes it the current record. A record reached
  // through a key's entry must hold the entry's value.
  void read_current(uint32_t number, std::optional<size_t> key = std::nullopt,
                    const std::string& entry = {}) {
    std::vector<uint8_t> record = std::move(a_.spare_record);
    if (a_.file->data().read(number, record) != SlotStatus::kLive) {
      if (!key) {
        throw FileError::of(FileFault::kInvalidDataFile, stage::kReadRecord,
                            a_.file->data().path());
      }
      damaged_key(*key, "entry for record " + std::to_string(number) + ", which is not held");
    }
    if (key && !a_.file->is_entry_for(*key, record, number, entry)) {
      damaged_key(*key,
                  "entry for record " + std::to_string(number) + ", which holds another value");
    }
    fill_buffer(record);
    a_.current = State::Current{number, {}, std::move(record)};
  }

  // The entries a change removes must be in their keys before anything is written.
  void require_held(const std::vector<std::optional<std::string>>& removed) {
    for (size_t k = 0; k < removed.size(); ++k) {
      if (removed[k] && !a_.file->writable_key(k).holds(*removed[k])) {
        damaged_key(k, "no entry for record " + std::to_string(entry_record_number(*removed[k])),
                    stage::kDeleteKey);
      }
    }
  }

  // The entries of the current record under every key, from its values as last read, added or
  // rewritten (all keys are open by now).
  void complete_current_entries() {
    State::Current& c = *a_.current;
    c.entries = entries(c.stored, c.record_number);
  }

  std::optional<uint32_t> step_record_order(bool forward, bool was_fresh) {
    DataFile& data = a_.file->data();
    uint32_t found;
    if (was_fresh || !a_.has_position) {
      found = forward ? data.lowest_live() : data.highest_live();
    } else if (forward) {
      found = data.live_at_or_after(a_.passed == State::Passed::kBeginning ? a_.position
                                                                           : a_.position + 1);
    } else if (a_.passed == State::Passed::kEnd) {
      found = data.live_at_or_before(a_.position);
    } else {
      found = a_.position > 1 ? data.live_at_or_before(a_.position - 1) : 0;
    }
    if (found == 0) return std::nullopt;
    return found;
  }

  // The entry a step goes to, into `entry`; false when there is none.
  bool step_key_order(bool forward, bool was_fresh, std::string& entry) {
    KeyIndex& key = a_.file->key(static_cast<size_t>(a_.order));
    const std::string& at = a_.position_entry;
    if (!was_fresh && a_.has_position && forward && a_.passed != State::Passed::kBeginning) {
      return key.after_into(at, entry);  // a walk forward: no entry made anew a step
    }
    std::optional<std::string> found;
    if (was_fresh || !a_.has_position) {
      found = forward ? key.first() : key.last();
    } else if (forward) {
      found = key.at_or_after(at);
    } else {
      found = a_.passed == State::Passed::kEnd ? key.at_or_before(at) : key.before(at);
    }
    if (!found) return false;
    entry = std::move(*found);
    return true;
  }

  int step(bool forward) {
    if (!a_.file) {
      (forward ? a_.end : a_.beginning) = true;
      return err::kRecordNotAvailable;
    }
    a_.end = a_.beginning = false;
    drop_current();
    bool was_fresh = a_.fresh;
    a_.fresh = false;
    uint32_t number = 0;
    std::string& entry = a_.next_entry;
    entry.clear();
    if (a_.order != kRecordOrder) a_.file->data().hold_records();  // a walk by key reads far apart
    if (a_.order == kRecordOrder) {
      auto found = step_record_order(forward, was_fresh);
      if (found) number = *found;
    } else if (step_key_order(forward, was_fresh, entry)) {
      number = entry_record_number(entry);
      // Records in key order lie far apart in memory: one some steps ahead is fetched now.
      if (forward) {
        a_.file->data().prefetch(a_.file->key(static_cast<size_t>(a_.order)).record_ahead(8));
      }
    }
    if (number == 0) {
      (forward ? a_.end : a_.beginning) = true;
      a_.passed = forward ? State::Passed::kEnd : State::Passed::kBeginning;
      return err::kRecordNotAvailable;
    }
    if (a_.order == kRecordOrder) {
      read_current(number);
    } else {
      read_current(number, static_cast<size_t>(a_.order), entry);
    }
    a_.has_position = true;
    a_.position = number;
    std::swap(a_.position_entry, entry);
    a_.passed = State::Passed::kNone;
    if (forward) {
      a_.end = is_last_of_order();
    } else {
      a_.beginning = is_first_of_order();
    }
    return err::kOk;
  }

  bool is_last_of_order() {
    if (a_.order == kRecordOrder) return a_.position == a_.file->data().highest_live();
    return a_.file->key(static_cast<size_t>(a_.order)).is_last(a_.position_entry);
  }

  bool is_first_of_order() {
    if (a_.order == kRecordOrder) return a_.position == a_.file->data().lowest_live();
    auto first = a_.file->key(static_cast<size_t>(a_.order)).first();
    return first && *first == a_.position_entry;
  }

  bool at_end(bool end) const {
    if (!a_.file || a_.file->data().live() == 0) return true;
    return !a_.fresh && (end ? a_.end : a_.beginning);
  }

  int get_by_number(int32_t number) {
    open();
    a_.current.reset();
    DataFile& data = a_.file->data();
    if (data.live() == 0 || number <= 0 || static_cast<uint32_t>(number) > data.held()) {
      return err::kRecordNotFound;
    }
    std::vector<uint8_t> record;
    if (data.read(static_cast<uint32_t>(number), record) != SlotStatus::kLive) {
      return err::kRecordNotFound;
    }
    fill_buffer(record);
    a_.current = State::Current{static_cast<uint32_t>(number), {}, record};
    const std::optional<int16_t>& highest = state_.highest_tape_stored;
    if (id_ == DataFileId::kControl && state_.counter_left_to_the_end && highest &&
        catalogue_.control.LASTTAPE < *highest) {
      catalogue_.control.LASTTAPE = *highest;  // as the end of the run will store it
    }
    return err::kOk;
  }

  int get_by_key(size_t key) {
    open();
    if (key >= a_.file->key_count()) {
      a_.current.reset();
      return err::kRecordNotFound;
    }
    KeyIndex& file = a_.file->key(key);
    a_.current.reset();
    if (a_.file->data().live() == 0) return err::kRecordNotFound;
    auto found = file.first_with_key(a_.declaration->keys[key].value(buffer()));
    if (!found) return err::kRecordNotFound;
    read_current(entry_record_number(*found), key, *found);
    return err::kOk;
  }

  // A key that refuses duplicates already holds this entry's value.
  bool duplicate(size_t key, const std::optional<std::string>& entry) {
    if (!entry || a_.file->key(key).attributes().duplicates) return false;
    return a_.file->key(key).first_with_key(entry_key(*entry)).has_value();
  }

  void note_freed(size_t key, const std::optional<std::string>& entry) {
    if (entry && !a_.file->key(key).attributes().duplicates) {
      a_.freed_unique_values.insert(entry_key(*entry));
    }
  }

  void sync_if_value_taken_again(const std::vector<std::optional<std::string>>& new_entries) {
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (new_entries[k] && a_.freed_unique_values.count(entry_key(*new_entries[k]))) {
        a_.file->data().sync(kOperationStage);
        a_.freed_unique_values.clear();
        return;
      }
    }
  }

  int add() {
    if (!a_.file) set_record_order();
    a_.file->open_all_keys();
    std::vector<uint8_t> record = buffer();
    DataFile& data = a_.file->data();
    auto new_entries = entries(record, data.held() + 1);
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (duplicate(k, new_entries[k])) return err::kDuplicateKey;
    }
    mark_counter_in_use();
    data.mark_in_use(kOperationStage);
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (new_entries[k]) a_.file->writable_key(k).reserve_for_insert();
    }
    sync_if_value_taken_again(new_entries);
    uint32_t number = data.append(record, kOperationStage);
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (new_entries[k]) change_key(k, [&](KeyFile& key) { key.insert(*new_entries[k]); });
    }
    a_.current = State::Current{number, new_entries, record};
    note_stored_tape();
    if (a_.order != kRecordOrder) read_after_written([&] { remark_for_key_order(); });
    return err::kOk;
  }

  void remark_for_key_order() {
    if (a_.fresh || !a_.has_position) {
      a_.end = a_.beginning = false;
      return;
    }
    a_.end = is_last_of_order();
    a_.beginning = is_first_of_order();
  }

  int put() {
    if (!a_.file || !a_.current) return err::kRecordNotAvailable;
    a_.file->open_all_keys();
    complete_current_entries();
    State::Current& c = *a_.current;
    std::vector<uint8_t> record = buffer();
    auto new_entries = entries(record, c.record_number);
    std::vector<std::optional<std::string>> removed(new_entries.size());
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (new_entries[k] == c.entries[k]) continue;
      if (duplicate(k, new_entries[k])) return err::kDuplicateKey;
      removed[k] = c.entries[k];
    }
    require_held(removed);
    a_.file->data().mark_in_use(kOperationStage);
    std::vector<bool> changed(new_entries.size());
    for (size_t k = 0; k < new_entries.size(); ++k) changed[k] = new_entries[k] != c.entries[k];
    mark_keys_in_use(changed);
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (changed[k] && new_entries[k]) a_.file->writable_key(k).reserve_for_insert();
    }
    std::vector<std::optional<std::string>> taken(new_entries.size());
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (new_entries[k] != c.entries[k]) taken[k] = new_entries[k];
    }
    sync_if_value_taken_again(taken);
    try {
      a_.file->data().rewrite(c.record_number, record, kOperationStage);
    } catch (const FileError& e) {
      if (!counter_left_to_the_end(e)) throw;
    }
    for (size_t k = 0; k < new_entries.size(); ++k) {
      if (!changed[k]) continue;
      note_freed(k, c.entries[k]);
      change_key(k, [&](KeyFile& key) {
        if (c.entries[k]) key.erase(*c.entries[k]);
        if (new_entries[k]) key.insert(*new_entries[k]);
      });
    }
    c.entries = new_entries;
    c.stored = record;
    note_stored_tape();
    return err::kOk;
  }

  int remove() {
    if (!a_.file || !a_.current) return err::kRecordNotAvailable;
    a_.file->open_all_keys();
    complete_current_entries();
    State::Current c = *a_.current;
    require_held(c.entries);
    a_.file->data().mark_in_use(kOperationStage);
    std::vector<bool> changed(c.entries.size());
    for (size_t k = 0; k < c.entries.size(); ++k) changed[k] = c.entries[k].has_value();
    mark_keys_in_use(changed);
    a_.file->data().mark_deleted(c.record_number, c.stored, kOperationStage);
    a_.current.reset();
    for (size_t k = 0; k < c.entries.size(); ++k) {
      note_freed(k, c.entries[k]);
      if (c.entries[k]) change_key(k, [&](KeyFile& key) { key.erase(*c.entries[k]); });
    }
    return err::kOk;
  }

  // Closes the file with its changes written and stamped as up to date, or, when an operation
  // left it half done, leaves it for the next open to recover.
  void close_file() {
    if (!a_.file) return;
    auto closing = std::move(a_.file);
    a_.current.reset();
    a_.freed_unique_values.clear();
    if (a_.half_done) {
      try {
        closing->close(false);
      } catch (...) {
      }
      return;
    }
    try {
      closing->close(true);
    } catch (const FileError& e) {
      stop(fatal_stop_lines(e, kInClose, state_.io));
    }
  }

 private:
  Catalogue& catalogue_;
  State& state_;
  Access& a_;
  DataFileId id_;
  ReadersOut* readers_out_ = nullptr;  // while an operation that may write runs
  const char* message_ = "";           // the message of the operation that runs
};

namespace {

using Writes = RecordOperations::Writes;

size_t key_index(KeyId key) {
  return key == KeyId::kTAPEKEY ? 0 : 1;
}

}  // namespace

int Catalogue::SET(DataFileId file) {
  RecordOperations ops(*this, *state_, file);
  return ops.run(kInSet, Writes::kMay, false, [&] { return ops.set_record_order(); });
}

int Catalogue::SET(KeyId key) {
  RecordOperations ops(*this, *state_, DataFileId::kAlbum);
  return ops.run(kInSet, Writes::kMay, false, [&] { return ops.set_key_order(key_index(key)); });
}

int Catalogue::NEXT(DataFileId file) {
  RecordOperations ops(*this, *state_, file);
  return ops.run(kInNext, Writes::kNever, false, [&] { return ops.step(true); });
}

int Catalogue::PREVIOUS(DataFileId file) {
  RecordOperations ops(*this, *state_, file);
  return ops.run(kInPrevious, Writes::kNever, false, [&] { return ops.step(false); });
}

bool Catalogue::EOF_(DataFileId file) {
  return RecordOperations(*this, *state_, file).at_end(true);
}

bool Catalogue::BOF_(DataFileId file) {
  return RecordOperations(*this, *state_, file).at_end(false);
}

int Catalogue::GET(DataFileId file, int32_t record_number) {
  RecordOperations ops(*this, *state_, file);
  return ops.run(kInGet, Writes::kMay, false, [&] { return ops.get_by_number(record_number); });
}

int Catalogue::GET(DataFileId file, KeyId key) {
  RecordOperations ops(*this, *state_, file);
  size_t index = file == DataFileId::kAlbum ? key_index(key) : SIZE_MAX;
  return ops.run(kInGet, Writes::kMay, false, [&] { return ops.get_by_key(index); });
}

int Catalogue::ADD(DataFileId file) {
  RecordOperations ops(*this, *state_, file);
  return ops.run(kInAdd, Writes::kMay, true, [&] { return ops.add(); });
}

int Catalogue::PUT(DataFileId file) {
  RecordOperations ops(*this, *state_, file);
  return ops.run(kInPut, Writes::kMay, true, [&] { return ops.put(); });
}

int Catalogue::DELETE(DataFileId file) {
  RecordOperations ops(*this, *state_, file);
  return ops.run(kInDelete, Writes::kMay, true, [&] { return ops.remove(); });
}

int Catalogue::error_code() const {
  return state_->error;
}

std::string_view Catalogue::last_error() const {
  switch (state_->error) {
    case err::kOk:
      return "";
    case err::kFileSpace:
      return "FILE SPACE NOT AVAILABLE";
    case err::kRecordNotAvailable:
      return "RECORD NOT AVAILABLE";
    case err::kRecordNotFound:
      return "RECORD NOT FOUND";
    case err::kDuplicateKey:
      return "CREATES DUPLICATE KEY";
  }
  return "";
}

// Every file is closed with its changes written and stamped as up to date, but for one that an
// operation left half done: that one the next open recovers. CONTROL.DAT is closed first, its
// counter raised to the highest tape number the run stored and synced, and only then is the
// album file marked closed cleanly: a power cut between the two cannot keep an album whose
// number the counter lost. Until then the album file counts as half done: should the counter
// not come through (a fault, ABORT at the prompt), the next open recovers the album file and
// raises the counter then.
void Catalogue::close_all() {
  const bool album_half_done = state_->album.half_done;
  state_->album.half_done = true;
  if (state_->highest_tape_stored) {
    const int16_t tape = *state_->highest_tape_stored;
    state_->highest_tape_stored.reset();
    RecordOperations control(*this, *state_, DataFileId::kControl);
    try {
      control.raise_counter(tape);
    } catch (const FileError& e) {
      control.stop(fatal_stop_lines(e, kInClose, state_->io));
    }
  }
  RecordOperations(*this, *state_, DataFileId::kControl).close_file();
  state_->album.half_done = album_half_done;
  RecordOperations(*this, *state_, DataFileId::kAlbum).close_file();
}

std::optional<int16_t> Catalogue::lowest_free_tape() {
  RecordOperations ops(*this, *state_, DataFileId::kAlbum);
  std::optional<int16_t> free;
  ops.run(kInGet, Writes::kMay, false, [&] {
    ops.open();
    free = kv::lowest_free_tape(state_->album.file->key(0));
    return err::kOk;
  });
  return free;
}

}  // namespace kv
