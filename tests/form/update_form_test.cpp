// The album update form end to end: the program run headless from the main menu, the screen
// checked at each snap, the files read back with kvtrack-util.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/kvtrack.h"
#include "form/update_form.h"
#include "screens/help_file.h"
#include "screens/help_viewer.h"
#include "screens/screen_drawing.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/drawings.h"
#include "tests/support/error_doubles.h"
#include "tests/support/form_keys.h"
#include "tests/support/program_run.h"

namespace kv {
namespace {

using testing::add_album_keys;
using testing::CatalogueDir;
using testing::form_entry_keys;
using testing::kFormDrawing;
using testing::row_text;
using testing::typed;

constexpr uint8_t kHighlightedRed = 0x48;  // light red on black with its colours exchanged

using FormRun = testing::ProgramRun;

std::string message_line(const Display& d) {
  return row_text(d, 21, 30, 59);
}
std::string tape_cells(const Display& d) {
  return row_text(d, 8, 33, 44);
}
std::string group_cells(const Display& d) {
  return row_text(d, 10, 33, 62);
}
std::string album_cells(const Display& d) {
  return row_text(d, 12, 33, 62);
}

std::string padded(const std::string& s, size_t n) {
  std::string out = s;
  out.resize(n, ' ');
  return out;
}

// The action word highlighted on the choice line (by the exchanged colours of its first cell).
std::string highlighted_action(const Display& d) {
  struct Word {
    int col;
    const char* word;
  };
  static constexpr Word kWords[] = {
      {17, "ADD"}, {23, "MODIFY"}, {32, "NEXT"}, {39, "PREVIOUS"}, {50, "DELETE"}};
  std::string found;
  for (const Word& w : kWords)
    if (d.at(6, w.col).attr == kHighlightedRed) found += w.word;
  return found;
}

class UpdateForm : public ::testing::Test {
 protected:
  // Rewrites the control record through the record operations.
  void set_last_tape(int16_t value) {
    testing::UnexpectedStop stop;
    testing::UnexpectedDeviceFault device;
    Catalogue catalogue(system_file_io(), ".", stop, device);
    ASSERT_EQ(catalogue.GET(DataFileId::kControl, 1), err::kOk);
    catalogue.control.LASTTAPE = value;
    ASSERT_EQ(catalogue.PUT(DataFileId::kControl), err::kOk);
  }
  CatalogueDir dir;
};

TEST_F(UpdateForm, FirstSnapMatchesTheDrawingWithItsColours) {
  FormRun run("Enter snap");
  const Display& d = run.snap(0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(d, r), kFormDrawing[r - 1]) << "row " << r;
  EXPECT_EQ(d.border(), 12);
  EXPECT_EQ(highlighted_action(d), "ADD");
  for (int c = 1; c <= 80; ++c) {
    bool blue_notes = (c >= 4 && c <= 27) || (c >= 55 && c <= 78);
    EXPECT_EQ(d.at(1, c).attr, 0x0C) << c;
    EXPECT_EQ(d.at(2, c).attr, blue_notes ? 0x09 : 0x0C) << c;
    EXPECT_EQ(d.at(3, c).attr, 0x0C) << c;
    EXPECT_EQ(d.at(4, c).attr, 0x0E) << c;
    EXPECT_EQ(d.at(24, c).attr, 0x0E) << c;
    bool key_text = (c >= 23 && c <= 33) || (c >= 39 && c <= 59);
    EXPECT_EQ(d.at(25, c).attr, key_text ? 0x0C : 0x09) << c;
  }
  for (int r = 5; r <= 23; ++r) {
    EXPECT_EQ(d.at(r, 1).attr, 0x0E) << r;
    EXPECT_EQ(d.at(r, 80).attr, 0x0E) << r;
  }
  for (int r : {8, 10, 12, 14, 16, 18}) {
    EXPECT_EQ(d.at(r, 17).attr, 0x09) << r;  // labels
    EXPECT_EQ(d.at(r, 31).attr, 0x09) << r;  // colons
    EXPECT_EQ(d.at(r, 33).attr, 0x0A) << r;  // field cells
  }
  EXPECT_EQ(d.at(8, 44).attr, 0x0A);
  EXPECT_EQ(d.at(8, 45).attr, 0x0C);
  EXPECT_EQ(d.at(10, 62).attr, 0x0A);
  EXPECT_EQ(d.at(16, 36).attr, 0x0A);
  EXPECT_EQ(d.at(16, 37).attr, 0x0C);
  EXPECT_EQ(d.at(18, 37).attr, 0x0A);                                    // Y
  EXPECT_EQ(d.at(18, 38).attr, 0x0C);                                    // "/"
  EXPECT_EQ(d.at(18, 39).attr, 0x0A);                                    // N
  for (int c = 63; c <= 70; ++c) EXPECT_EQ(d.at(6, c).attr, 0x0A) << c;  // action anchor
  EXPECT_EQ(d.at(6, 23).attr, 0x0C);
  EXPECT_EQ(d.at(21, 30).attr, 0x0C);  // message line
  EXPECT_EQ(d.at(13, 40).attr, 0x0C);  // any other cell
}

TEST_F(UpdateForm, AddTakesTheNextTapeNumberAndRewritesTheControlRecord) {
  FormRun run("Enter Enter snap "  // ADD picked
              + form_entry_keys({{"NAME", typed("abba")},
                                 {"ALBUM", typed("gold")},
                                 {"ORDERNUM", typed("pol-1")},
                                 {"YEARREL", typed("1992")}}) +
              " snap"             // at the prompt
              " Ctrl-Enter snap"  // accepted
              " Enter snap");     // ADD again
  const Display& adding = run.snap(0);
  EXPECT_EQ(tape_cells(adding), "           1");
  EXPECT_EQ(message_line(adding), padded(std::string(11, ' ') + "ADD MODE", 30));
  EXPECT_EQ(adding.cursor_row(), 10);  // input is on the Group Name
  const Display& prompt = run.snap(1);
  EXPECT_EQ(row_text(prompt, 21, 32, 57), "Press Ctrl-Enter to Accept");
  EXPECT_EQ(prompt.at(21, 32).attr, 0x8A);
  EXPECT_EQ(group_cells(prompt), padded("ABBA", 30));
  const Display& accepted = run.snap(2);
  EXPECT_EQ(tape_cells(accepted), std::string(12, ' '));
  EXPECT_EQ(group_cells(accepted), std::string(30, ' '));
  EXPECT_EQ(message_line(accepted), std::string(30, ' '));
  EXPECT_EQ(highlighted_action(accepted), "ADD");
  EXPECT_EQ(tape_cells(run.snap(3)), "           2");
  EXPECT_EQ(dir.export_csv(), testing::csv_header() + testing::csv_rows({testing::album(
                                                          1, "ABBA", "GOLD", "POL-1", 1992, "Y")}));
}

TEST_F(UpdateForm, CtrlEscWhileAddingWritesNothingAndOffersTheSameNumberAgain) {
  FormRun run("Enter Enter \"grp\" Enter \"alb\" Ctrl-Esc snap Enter Enter snap F10 snap");
  EXPECT_EQ(row_text(run.snap(0), 9, 36, 44), "KIVOTRACK");  // back on the main menu
  EXPECT_EQ(tape_cells(run.snap(1)), "           1");
  // The buffer kept what was stored before the field that Ctrl-Esc ended.
  EXPECT_EQ(group_cells(run.snap(1)), padded("GRP", 30));
  EXPECT_EQ(album_cells(run.snap(1)), std::string(30, ' '));
  EXPECT_EQ(row_text(run.snap(2), 10, 36, 44), "MAIN MENU");  // F10 acts as Ctrl-Esc
  EXPECT_EQ(dir.export_csv(), testing::csv_header());
}

TEST_F(UpdateForm, ModifyFindsTheAlbumByTapeNumberAndRewritesIt) {
  dir.import(testing::csv_rows({testing::album(1, "ALPHA", "FIRST", "", 1980, "N"),
                                testing::album(1234, "BRAVO", "SECOND", "X-2", 1999, "Y")}));
  FormRun run("Enter Right Enter \"1234\" Enter snap " +
              form_entry_keys({{"ALBUM", "Ctrl-Y " + typed("third")}, {"REORDER", "Left"}}) +
              " Ctrl-Enter snap");
  const Display& found = run.snap(0);
  EXPECT_EQ(tape_cells(found), "       1,234");
  EXPECT_EQ(message_line(found), padded(std::string(10, ' ') + "MODIFY MODE", 30));
  EXPECT_EQ(group_cells(found), padded("BRAVO", 30));
  EXPECT_EQ(album_cells(found), padded("SECOND", 30));
  EXPECT_EQ(row_text(found, 16, 33, 36), "1999");
  EXPECT_EQ(row_text(found, 18, 33, 33), "Y");
  EXPECT_EQ(found.cursor_row(), 10);
  EXPECT_EQ(group_cells(run.snap(1)), std::string(30, ' '));
  EXPECT_EQ(
      dir.export_csv(),
      testing::csv_header() + testing::csv_rows({testing::album(1, "ALPHA", "FIRST", "", 1980, "N"),
                                                 testing::album(1234, "BRAVO", "THIRD", "X-2", 1999,
                                                                "N")}));  // Left from Y wraps to N
}

// An album with every field of the record filled to its width: each text with letters of its
// own (a text of choices with its last), each number 1992 or the nearest its range holds.
AlbumRecord every_field_filled() {
  AlbumRecord album;
  char letter = 'A';
  for (const AlbumField& f : kAlbumFields) {
    if (f.kind == FieldKind::kNumber) {
      f.number_in(album) = static_cast<int16_t>(std::clamp(1992, f.lowest, f.highest));
    } else if (!f.choices.empty()) {
      f.text_in(album)[0] = f.choices.back();
    } else {
      std::ranges::fill(f.text_in(album), letter++);
    }
  }
  return album;
}

// The cells of the form's field of that number, as the form's definition places them.
std::string field_cells(const Display& d, const ScreenDef& form, int field) {
  int seen = 0;
  for (const Item& item : form.items) {
    if (item.is_field() && ++seen == field) {
      return row_text(d, item.row, item.col, item.col + item.picture.width - 1);
    }
  }
  ADD_FAILURE() << "no field " << field;
  return {};
}

// Every field the record stores shows once MODIFY has found the album, first to last: a number
// in its digits (the Tape Number as typed), a text byte for byte.
TEST_F(UpdateForm, ModifyShowsEveryFieldTheAlbumStores) {
  const AlbumRecord album = every_field_filled();
  dir.plant({album});
  FormRun run("Enter Right Enter \"" + std::to_string(album.TAPENUM) + "\" Enter snap");
  testing::UnexpectedStop stop;
  testing::UnexpectedDeviceFault device;
  Catalogue catalogue(system_file_io(), ".", stop, device);
  const kv::UpdateForm form = make_update_form(catalogue);
  const Display& found = run.snap(0);
  EXPECT_EQ(message_line(found), padded(std::string(10, ' ') + "MODIFY MODE", 30));
  for (size_t i = 0; i < std::size(kAlbumFields); ++i) {
    const AlbumField& f = kAlbumFields[i];
    SCOPED_TRACE(f.name);
    std::string cells = field_cells(found, form.screen, form.numbers.album[i]);
    if (f.kind == FieldKind::kNumber) {
      std::erase(cells, ',');
      std::erase(cells, ' ');
      EXPECT_EQ(cells, std::to_string(f.number_in(album)));
    } else {
      EXPECT_EQ(cells, f.text_in(album));
    }
  }
}

TEST_F(UpdateForm, BrowseWalksNameOrderAndTurnsAtBothEnds) {
  dir.import(testing::csv_rows({testing::album(1, "CHARLIE", "C", "", 0, "N"),
                                testing::album(2, "ALPHA", "A", "", 0, "N"),
                                testing::album(3, "BRAVO", "B", "", 0, "N")}));
  FormRun run("Enter Right Right Enter snap Enter snap Enter snap Enter snap Enter snap");
  EXPECT_EQ(group_cells(run.snap(0)), padded("ALPHA", 30));
  EXPECT_EQ(highlighted_action(run.snap(0)), "NEXT");
  EXPECT_EQ(group_cells(run.snap(1)), padded("BRAVO", 30));
  const Display& last = run.snap(2);
  EXPECT_EQ(group_cells(last), padded("CHARLIE", 30));
  EXPECT_EQ(message_line(last), padded(std::string(10, ' ') + "END OF FILE", 30));
  EXPECT_EQ(highlighted_action(last), "PREVIOUS");
  EXPECT_EQ(row_text(last, 6, 63, 70), "PREVIOUS");  // the anchor shows ACTION
  EXPECT_EQ(group_cells(run.snap(3)), padded("BRAVO", 30));
  const Display& first = run.snap(4);
  EXPECT_EQ(group_cells(first), padded("ALPHA", 30));
  EXPECT_EQ(message_line(first), padded(std::string(10, ' ') + "BEG OF FILE", 30));
  EXPECT_EQ(highlighted_action(first), "NEXT");
}

// An ADD leaves the album file in record order, the order the albums were added: NEXT and
// PREVIOUS go that way until the form is started again from the main menu.
TEST_F(UpdateForm, AfterAnAddBrowsingGoesInTheOrderAddedUntilTheFormStartsAgain) {
  dir.import(testing::csv_rows({testing::album(1, "CHARLIE", "C", "", 0, "N"),
                                testing::album(2, "ALPHA", "A", "", 0, "N")}));
  FormRun run("Enter " +
              add_album_keys({{"NAME", typed("bravo")}, {"ALBUM", typed("b")}}) +  // BRAVO
              " Right Right Enter snap Enter snap Enter snap Enter snap"  // NEXT x 3, PREVIOUS
              " Ctrl-Esc Enter Home Right Right Enter snap Enter snap");  // the form again
  EXPECT_EQ(group_cells(run.snap(0)), padded("CHARLIE", 30));
  EXPECT_EQ(group_cells(run.snap(1)), padded("ALPHA", 30));
  const Display& last = run.snap(2);
  EXPECT_EQ(group_cells(last), padded("BRAVO", 30));
  EXPECT_EQ(message_line(last), padded(std::string(10, ' ') + "END OF FILE", 30));
  EXPECT_EQ(group_cells(run.snap(3)), padded("ALPHA", 30));  // PREVIOUS, the same order back
  EXPECT_EQ(group_cells(run.snap(4)), padded("ALPHA", 30));  // started again: name order
  EXPECT_EQ(group_cells(run.snap(5)), padded("BRAVO", 30));
}

TEST_F(UpdateForm, EmptyFileShowsBothEndsAtOnce) {
  FormRun run("Enter Right Right Enter snap Enter snap");
  EXPECT_EQ(message_line(run.snap(0)), padded(std::string(10, ' ') + "END OF FILE", 30));
  EXPECT_EQ(highlighted_action(run.snap(0)), "PREVIOUS");
  EXPECT_EQ(message_line(run.snap(1)), padded(std::string(10, ' ') + "BEG OF FILE", 30));
  EXPECT_EQ(highlighted_action(run.snap(1)), "NEXT");
}

TEST_F(UpdateForm, OneAlbumShowsItWithEndOfFileAndStaysOnPrevious) {
  dir.import(testing::csv_rows({testing::album(7, "SOLO", "ONLY", "", 0, "N")}));
  FormRun run("Enter Right Right Enter snap Enter snap");
  EXPECT_EQ(group_cells(run.snap(0)), padded("SOLO", 30));
  EXPECT_EQ(message_line(run.snap(0)), padded(std::string(10, ' ') + "END OF FILE", 30));
  EXPECT_EQ(group_cells(run.snap(1)), padded("SOLO", 30));
  EXPECT_EQ(message_line(run.snap(1)), padded(std::string(10, ' ') + "BEG OF FILE", 30));
}

TEST_F(UpdateForm, DeleteRemovesTheAlbumShownAndNextShowsTheOneAfterIt) {
  dir.import(testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N"),
                                testing::album(2, "BRAVO", "B", "", 0, "N"),
                                testing::album(3, "CHARLIE", "C", "", 0, "N")}));
  FormRun run("Enter Right Right Enter Right Right Enter snap Right Right Enter snap");
  const Display& deleted = run.snap(0);
  EXPECT_EQ(message_line(deleted), padded("DELETED", 30));
  EXPECT_EQ(group_cells(deleted), std::string(30, ' '));
  EXPECT_EQ(highlighted_action(deleted), "ADD");  // ACTION is blank now
  EXPECT_EQ(group_cells(run.snap(1)), padded("BRAVO", 30));
  EXPECT_EQ(
      dir.export_csv(),
      testing::csv_header() + testing::csv_rows({testing::album(2, "BRAVO", "B", "", 0, "N"),
                                                 testing::album(3, "CHARLIE", "C", "", 0, "N")}));
}

TEST_F(UpdateForm, DeleteWithNoAlbumShownDeletesNothing) {
  dir.import(testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N")}));
  // Right after the start, and after an add cleared the form.
  FormRun run("Enter Shift-Tab Enter snap");
  EXPECT_EQ(message_line(run.snap(0)), padded("RECORD NOT AVAILABLE", 30));
  EXPECT_EQ(group_cells(run.snap(0)), std::string(30, ' '));
  EXPECT_EQ(dir.export_csv(), testing::csv_header() +
                                  testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N")}));
}

TEST_F(UpdateForm, SearchForAMissingTapeNumberThenConfirmRewritesNothing) {
  dir.import(testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N")}));
  FormRun run("Enter Right Enter \"99\" Enter snap " +
              form_entry_keys({{"NAME", typed("x")}, {"ALBUM", typed("y")}}) + " Ctrl-Enter snap");
  EXPECT_EQ(message_line(run.snap(0)), padded("RECORD NOT FOUND", 30));
  EXPECT_EQ(group_cells(run.snap(0)), std::string(30, ' '));  // what the buffer held before
  EXPECT_EQ(message_line(run.snap(1)), padded("RECORD NOT AVAILABLE", 30));
  EXPECT_EQ(run.snap(1).cursor_row(), 10);  // back on the Group Name
  EXPECT_EQ(dir.export_csv(), testing::csv_header() +
                                  testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N")}));
}

// A counter set back behind the albums held (as a power cut at the end of a run, or files put
// together from copies, could leave it) is raised when the form reads it: ADD is offered the next
// free number and stores.
TEST_F(UpdateForm, AddAfterTheCounterWasSetBackIsOfferedAFreeNumber) {
  dir.import(testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N"),
                                testing::album(5, "EPSILON", "E", "", 0, "N")}));
  set_last_tape(0);
  FormRun run("Enter Enter snap " + form_entry_keys({{"NAME", typed("b")}, {"ALBUM", typed("b")}}) +
              " Ctrl-Enter snap");
  EXPECT_EQ(tape_cells(run.snap(0)), "           6");
  EXPECT_EQ(message_line(run.snap(1)), std::string(30, ' '));
  EXPECT_EQ(dir.export_csv(), testing::csv_header() +
                                  testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N"),
                                                     testing::album(5, "EPSILON", "E", "", 0, "N"),
                                                     testing::album(6, "B", "B", "", 0, "Y")}));
}

// The Tape Number has no sign position: browsing to tape -123 shows 123, and the search that
// MODIFY makes from it finds tape 123, as typing 123 does: what the field shows is what it finds.
TEST_F(UpdateForm, TheTapeNumberFindsTheNumberItShows) {
  dir.plant({testing::album(-123, "NEGATIVE", "A", "", 0, "N"),
             testing::album(123, "POSITIVE", "B", "", 0, "N")});
  for (const char* typed : {"", "Ctrl-Y \"123\""}) {
    SCOPED_TRACE(typed);
    // NEXT shows NEGATIVE, the first by name; Left goes to MODIFY.
    FormRun run(std::string("Enter Right Right Enter snap Left Enter ") + typed + " Enter snap");
    EXPECT_EQ(group_cells(run.snap(0)), padded("NEGATIVE", 30));
    EXPECT_EQ(tape_cells(run.snap(0)), "         123");
    EXPECT_EQ(message_line(run.snap(1)), padded(std::string(10, ' ') + "MODIFY MODE", 30));
    EXPECT_EQ(group_cells(run.snap(1)), padded("POSITIVE", 30));
    EXPECT_EQ(tape_cells(run.snap(1)), "         123");
  }
}

// Albums under tape numbers that ADD never gives (zero, negative) still browse and print.
TEST_F(UpdateForm, ZeroAndNegativeTapeNumbersBrowseAndList) {
  dir.plant({testing::album(-5, "MINUS", "A", "", 0, "N"),
             testing::album(0, "ZERO", "B", "", 0, "Y"),
             testing::album(7, "SEVEN", "C", "", 0, "N")});
  const auto listing = dir.path() / "listing.prn";
  setenv("KVTRACK_PRINTER", listing.c_str(), 1);
  FormRun run("Enter Right Right Enter snap Enter snap Enter snap Ctrl-Esc Down Enter End Enter");
  unsetenv("KVTRACK_PRINTER");
  EXPECT_EQ(run.status, 0);
  const std::pair<const char*, const char*> shown[] = {
      {"MINUS", "           5"}, {"SEVEN", "           7"}, {"ZERO", "           0"}};
  for (size_t i = 0; i < std::size(shown); ++i) {
    EXPECT_EQ(group_cells(run.snap(i)), padded(shown[i].first, 30)) << i;
    EXPECT_EQ(tape_cells(run.snap(i)), shown[i].second) << i;
  }
  const std::string printed = testing::read_file(listing);
  for (const char* name : {"MINUS", "ZERO", "SEVEN"})
    EXPECT_NE(printed.find(name), std::string::npos) << name;
}

// With LASTTAPE at 32,767 counting on would wrap round: ADD gives the lowest tape number no album
// holds, says so, and leaves the counter at the top. With every number held there is none to
// give: ADD is refused with the full disk's message, nothing is written, and input stays on the
// action menu. One below the top, the last number is still given.
TEST_F(UpdateForm, AddPastTheHighestTapeNumberGivesTheLowestFreeOne) {
  dir.import(testing::csv_rows(
      {testing::album(1, "A", "A", "", 0, "N"), testing::album(2, "B", "B", "", 0, "N"),
       testing::album(4, "D", "D", "", 0, "N"), testing::album(32767, "Z", "Z", "", 0, "N")}));
  {
    FormRun run("Enter Enter snap " +
                form_entry_keys({{"NAME", typed("c")}, {"ALBUM", typed("c")}}) +
                " Ctrl-Enter Home Enter snap " +
                form_entry_keys({{"NAME", typed("e")}, {"ALBUM", typed("e")}}) + " Ctrl-Enter");
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(message_line(run.snap(i)), " LOWEST FREE TAPE NUMBER GIVEN") << i;
    }
    EXPECT_EQ(tape_cells(run.snap(0)), "           3");
    EXPECT_EQ(tape_cells(run.snap(1)), "           5");
  }
  EXPECT_EQ(
      dir.export_csv(),
      testing::csv_header() +
          testing::csv_rows(
              {testing::album(1, "A", "A", "", 0, "N"), testing::album(2, "B", "B", "", 0, "N"),
               testing::album(4, "D", "D", "", 0, "N"), testing::album(32767, "Z", "Z", "", 0, "N"),
               testing::album(3, "C", "C", "", 0, "Y"), testing::album(5, "E", "E", "", 0, "Y")}));
  EXPECT_EQ(dir.util("check").find("problem"), std::string::npos);
}

TEST_F(UpdateForm, AddWithEveryTapeNumberHeldIsRefusedAsAFullCatalogue) {
  std::string rows;
  for (int i = 0; i < 32767; ++i) rows += testing::csv_row({{"NAME", "G"}, {"ALBUM", "A"}});
  dir.import(rows);
  const std::string control = testing::read_file(dir.path() / "CONTROL.DAT");
  {
    FormRun run("Enter Enter snap Enter snap Right snap");
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(message_line(run.snap(i)), padded("FILE SPACE NOT AVAILABLE", 30)) << i;
      EXPECT_EQ(tape_cells(run.snap(i)), std::string(12, ' ')) << i;
      EXPECT_EQ(highlighted_action(run.snap(i)), "ADD") << i;
    }
    EXPECT_EQ(highlighted_action(run.snap(2)), "MODIFY");  // the key went to the action menu
    EXPECT_EQ(run.console.beeps(), 0);
  }
  EXPECT_EQ(testing::read_file(dir.path() / "CONTROL.DAT"), control);
}

TEST_F(UpdateForm, AddOneBelowTheHighestTapeNumberGivesTheLast) {
  set_last_tape(32766);
  FormRun last("Enter Enter snap " +
               form_entry_keys({{"NAME", typed("z")}, {"ALBUM", typed("z")}}) + " Ctrl-Enter");
  EXPECT_EQ(tape_cells(last.snap(0)), "      32,767");
  EXPECT_EQ(dir.export_csv(), testing::csv_header() +
                                  testing::csv_rows({testing::album(32767, "Z", "Z", "", 0, "Y")}));
}

// A counter below 0, as files of earlier runs may hold, gives 1 next: the form never offers a
// number it cannot show with its sign.
TEST_F(UpdateForm, ACounterBelowZeroGivesTapeNumberOne) {
  set_last_tape(-40);
  FormRun run("Enter Enter snap " + form_entry_keys({{"NAME", typed("z")}, {"ALBUM", typed("z")}}) +
              " Ctrl-Enter");
  EXPECT_EQ(tape_cells(run.snap(0)), "           1");
  EXPECT_EQ(dir.export_csv(),
            testing::csv_header() + testing::csv_rows({testing::album(1, "Z", "Z", "", 0, "Y")}));
}

// A name is printed as it is stored: the glyphs of control bytes typed into the text fields are
// refused with a beep, so the listing can hold no form feed, line end or escape from a name.
TEST_F(UpdateForm, ControlGlyphsTypedIntoTheTextFieldsAreRefused) {
  FormRun run(
      "Enter " +
      add_album_keys({{"NAME", typed("a♀b")}, {"ALBUM", typed("◙c♪")}, {"ORDERNUM", typed("←1")}}) +
      " Ctrl-Esc End Enter");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console.beeps(), 4);
  EXPECT_EQ(dir.export_csv(),
            testing::csv_header() + testing::csv_rows({testing::album(1, "AB", "C", "1", 0, "Y")}));
}

TEST_F(UpdateForm, RequiredFieldsShowBlinkingBlocksUntilAKeyIsTyped) {
  FormRun run("Enter Enter Enter snap X snap");
  const Display& blocks = run.snap(0);  // taken while the form waits for the key
  std::string full_blocks;
  for (int i = 0; i < 30; ++i) full_blocks += "█";
  EXPECT_EQ(group_cells(blocks), full_blocks);
  EXPECT_EQ(blocks.at(10, 33).attr, 0x8A);
  EXPECT_EQ(run.console.beeps(), 1);
  EXPECT_EQ(group_cells(run.snap(1)), padded("X", 30));  // the waiting key was typed
  EXPECT_EQ(run.snap(1).at(10, 33).attr, 0x0A);
}

TEST_F(UpdateForm, OrderNumberTakesCapitals) {
  FormRun run("Enter Enter \"g\" Enter \"a\" Enter \"abc\" snap");
  EXPECT_EQ(row_text(run.snap(0), 14, 33, 44), padded("ABC", 12));
}

TEST_F(UpdateForm, PromptKeysOtherThanCtrlEnterBeepAndEscGoesBackToReorder) {
  FormRun run("Enter Enter " + form_entry_keys({{"NAME", typed("g")}, {"ALBUM", typed("a")}}) +
              " X snap Esc snap");
  const Display& again = run.snap(0);
  EXPECT_EQ(row_text(again, 21, 32, 57), "Press Ctrl-Enter to Accept");
  EXPECT_EQ(run.console.beeps(), 1);
  const Display& back = run.snap(1);
  EXPECT_EQ(message_line(back), std::string(30, ' '));  // the prompt is gone
  EXPECT_EQ(back.at(18, 37).attr, swap_colours(0x0A));  // the reorder menu on Y
}

TEST_F(UpdateForm, CtrlEscWorksAfterTheFormHasFilledTheAlertTable) {
  std::string script;
  for (int i = 0; i < 17; ++i) script += "Enter Ctrl-Esc ";
  FormRun run(script + "Enter Ctrl-Esc End Enter");
  EXPECT_EQ(run.status, 0);
}

TEST_F(UpdateForm, HelpKeyOpensTheEntryOfTheField) {
  FormRun run("Enter F1 snap Esc snap Right Enter F1 snap");
  const Display& help = run.snap(0);
  bool found = false;
  for (int r = 1; r <= 25; ++r)
    found |= row_text(help, r).find("Pick what to do with the album file") != std::string::npos;
  EXPECT_TRUE(found);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(run.snap(1), r), kFormDrawing[r - 1]) << r;
  // The Tape Number has no help topic: F1 is a key it cannot use.
  for (int r = 9; r <= 20; ++r) EXPECT_EQ(row_text(run.snap(2), r), kFormDrawing[r - 1]) << r;
  EXPECT_EQ(run.console.beeps(), 1);
}

// The help file as shipped: an entry for every help topic of the form, each shown whole.
TEST_F(UpdateForm, EveryHelpTopicHasAnEntryThatFitsTheHelpWindow) {
  auto loaded = load_help_file(KV_SOURCE_DIR "/data/KVTRACK.HLP");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  const HelpFile& file = loaded.value();
  testing::UnexpectedStop stop;
  testing::UnexpectedDeviceFault device;
  Catalogue catalogue(system_file_io(), ".", stop, device);
  const ScreenDef form = make_update_form(catalogue).screen;
  std::set<std::string> topics;
  if (!form.help_topic.empty()) topics.insert(form.help_topic);
  for (const Item& item : form.items)
    if (!item.help_topic.empty()) topics.insert(item.help_topic);
  // The action menu's, and each field's but the Tape Number's: its name.
  std::set<std::string> expected = {"ACTION"};
  for (const AlbumField& f : kAlbumFields) {
    if (&f != &album_field("TAPENUM")) expected.insert(f.name);
  }
  EXPECT_EQ(topics, expected);
  for (const std::string& topic : topics) {
    SCOPED_TRACE(topic);
    auto entry = file.entries.find(topic);
    ASSERT_NE(entry, file.entries.end());
    const std::vector<std::string>& lines = entry->second;
    EXPECT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), static_cast<size_t>(HelpViewer::kMaxLines));
    for (const std::string& line : lines)
      EXPECT_LE(line.size(), static_cast<size_t>(HelpViewer::kMaxWidth)) << line;
  }
}

TEST_F(UpdateForm, HelpFailuresAreTold) {
  std::filesystem::remove(dir.path() / "KVTRACK.HLP");
  FormRun missing("Enter F1 snap Esc F1 snap");
  auto shows = [](const Display& d, const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (row_text(d, r).find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(shows(missing.snap(0), "No help is available."));
  EXPECT_TRUE(shows(missing.snap(1), "Help file cannot be found."));
  testing::write_file(dir.path() / "KVTRACK.HLP", "KIVOTRACK HELP FILE\n[ACTION]\nOnly this.\n");
  FormRun no_topic("Enter Enter F1 snap");
  EXPECT_TRUE(shows(no_topic.snap(0), "No help for this topic can be found."));
}

}  // namespace
}  // namespace kv
