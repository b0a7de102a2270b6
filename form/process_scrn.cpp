#include "form/process_scrn.h"

#include <algorithm>
#include <optional>

#include "data/declarations.h"
#include "platform/keys.h"

namespace kv {
namespace {

constexpr const char* kHelpFile = kHelpFileName;
constexpr int kExitKey = key::kCtrlEsc;
constexpr int kAcceptKey = key::kCtrlEnter;

// The text of a DELETE that finds no current record, for a DELETE picked while no album is shown.
constexpr const char* kNothingToDelete = "RECORD NOT AVAILABLE";
// With LASTTAPE at the highest tape number, counting on would wrap round: the lowest tape number
// no album holds is given instead, and said so. With every number held the catalogue is full.
constexpr const char* kLowestFreeGiven = "LOWEST FREE TAPE NUMBER GIVEN";
constexpr const char* kNoTapeNumberLeft = "FILE SPACE NOT AVAILABLE";

// PROCESS_SCRN while it runs: the update form on the screen, each completed field turned into a
// record operation of the catalogue.
class ProcessScrn {
 public:
  explicit ProcessScrn(UpdateFormContext& c)
      : forms_(c.forms),
        cat_(c.catalogue),
        form_(c.UPDATE_FORM.screen),
        number_(c.UPDATE_FORM.numbers) {}

  void run() {
    forms_.add_alert_key(kExitKey);
    forms_.show_screen(form_);
    forms_.set_help_file(kHelpFile);
    cat_.SET(KeyId::kNAMEKEY);
    for (;;) {
      forms_.run_input();
      if (forms_.last_key() == kExitKey) return;
      const int completed = forms_.completed_field();
      if (completed == number_.action) {
        act();
      } else if (completed == number_.tape_number) {
        search_by_tape_number();
      } else if (completed == number_.accept) {
        confirm();
      }
    }
  }

 private:
  bool action_is(std::string_view word) const { return equals_padded(cat_.ACTION, word); }

  void message(std::string_view text) { forms_.show_in_area(form_, number_.MESSAGE_LINE, text); }

  void centred_message(std::string_view text) {
    message(text);
    message(centre_text(forms_.area_text(form_, number_.MESSAGE_LINE)));
  }

  // Shows the last-error text when the last record operation failed; true when it did.
  bool show_failure() {
    if (cat_.last_error().empty()) return false;
    message(cat_.last_error());
    return true;
  }

  void act() {
    if (action_is("ADD")) {
      start_add();
    } else if (action_is("NEXT")) {
      browse(&Catalogue::NEXT, &Catalogue::EOF_, "PREVIOUS", "END OF FILE");
    } else if (action_is("PREVIOUS")) {
      browse(&Catalogue::PREVIOUS, &Catalogue::BOF_, "NEXT", "BEG OF FILE");
    } else if (action_is("DELETE")) {
      delete_album_shown();
    }
    // MODIFY: input goes on at the Tape Number, where the user types the album's number.
  }

  void start_add() {
    centred_message("ADD MODE");
    cat_.GET(DataFileId::kControl, 1);  // without record 1 the buffer's counter runs on
    if (cat_.control.LASTTAPE >= kLastTapeNumber) {
      // The counter stays at the top, and each ADD takes the lowest number left free.
      const std::optional<int16_t> free = cat_.lowest_free_tape();
      if (!free) {
        message(kNoTapeNumberLeft);
        forms_.select_current_field();
        return;
      }
      cat_.album.TAPENUM = *free;
      centred_message(kLowestFreeGiven);
    } else {
      // The Tape Number shows no sign: a counter below 0 (in files of earlier runs) gives 1 next.
      const int16_t last = std::max<int16_t>(cat_.control.LASTTAPE, 0);
      cat_.control.LASTTAPE = static_cast<int16_t>(last + 1);
      cat_.album.TAPENUM = cat_.control.LASTTAPE;
    }
    forms_.display_fields(number_.tape_number);
    forms_.select_field(number_.first_typed);
  }

  void browse(int (Catalogue::*step)(DataFileId), bool (Catalogue::*at_end)(DataFileId),
              std::string_view turn_to, std::string_view end_message) {
    if ((cat_.*step)(DataFileId::kAlbum) == err::kOk) album_shown_ = true;
    if ((cat_.*at_end)(DataFileId::kAlbum)) {
      cat_.ACTION.assign(turn_to);
      centred_message(end_message);
    }
    forms_.display_fields();
    forms_.select_current_field();
  }

  void delete_album_shown() {
    // Only the album on the form is ever deleted: never one a listing read last, nor one that
    // was added or changed and then cleared from the form.
    if (album_shown_) {
      cat_.DELETE(DataFileId::kAlbum);
      if (!show_failure()) message("DELETED");
    } else {
      message(kNothingToDelete);
    }
    clear_form();
    forms_.select_current_field();
  }

  void search_by_tape_number() {
    if (!action_is("MODIFY")) return;
    cat_.GET(DataFileId::kAlbum, KeyId::kTAPEKEY);
    centred_message("MODIFY MODE");
    album_shown_ = !show_failure();
    forms_.display_fields(number_.first_typed, number_.last_typed);
  }

  void confirm() {
    message("");
    if (forms_.last_key() != kAcceptKey) {
      forms_.beep();
      forms_.select_current_field();
      return;
    }
    if (action_is("ADD")) {
      add_album();
    } else if (action_is("MODIFY")) {
      change_album();
    }
  }

  void add_album() {
    cat_.ADD(DataFileId::kAlbum);
    if (show_failure()) {
      forms_.select_field(number_.first_typed);
      return;
    }
    cat_.SET(DataFileId::kAlbum);
    cat_.PUT(DataFileId::kControl);
    show_failure();
    clear_form();
    forms_.select_field(number_.action);
  }

  void change_album() {
    cat_.PUT(DataFileId::kAlbum);
    if (show_failure()) {
      forms_.select_field(number_.first_typed);
      return;
    }
    clear_form();
    forms_.select_field(number_.action);
  }

  void clear_form() {
    forms_.erase_fields();
    album_shown_ = false;
  }

  Forms& forms_;
  Catalogue& cat_;
  const ScreenDef& form_;
  const UpdateFormNumbers& number_;
  // The album that the last successful NEXT, PREVIOUS or search of this visit put on the form.
  bool album_shown_ = false;
};

}  // namespace

void PROCESS_SCRN(UpdateFormContext& context) {
  ProcessScrn(context).run();
}

}  // namespace kv
