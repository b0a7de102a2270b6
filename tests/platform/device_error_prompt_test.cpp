/*
 * Runs DeviceErrorPrompt against a console fed with scripted keys, and checks the window it draws,
 * the keys it accepts and the state it leaves. The prompt returns with the screen already given
 * back, so the console copies its display at the first key read and the tests read the window from
 * that copy. The live display then serves as the background with which the window's surroundings
 * are compared.
 */
#include "platform/device_error_prompt.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace kv {
namespace {

// Keys from a queue; the display as it stood at the first key read is kept for the drawing test.
class QueueConsole : public Console {
 public:
  explicit QueueConsole(std::deque<int> keys) : keys_(std::move(keys)) {}
  int read_key() override {
    if (!seen_prompt) seen_prompt = display();
    // The prompt takes key::kNone as the end of input and ends the run, so a test with too few
    // keys does not wait for ever.
    if (keys_.empty()) return key::kNone;
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void wait_for_key() override {}
  void present() override { ++presents; }
  void beep() override { ++beeps; }
  void opening_pause() override {}
  // Keys typed ahead are not in the queue: they would come before it. The display as it stood
  // when they were dropped is kept.
  void discard_typed_ahead() override {
    ++discards;
    if (!discarded_at) discarded_at = display();
  }

  std::optional<Display> seen_prompt;
  std::optional<Display> discarded_at;
  int discards = 0;
  int beeps = 0;
  int presents = 0;
  size_t keys_left() const { return keys_.size(); }

 private:
  std::deque<int> keys_;
};

// A screen with something on every cell, so that a restore that misses a cell shows.
void fill_screen(Display& display) {
  // The letter moves on by one per column and per row, so the cell one row down and one column
  // left has the same letter; the attribute, which holds the row, tells the two apart. Row 9,
  // column 22 gets 'F' (31 % 26 = 5) with attribute 0x19.
  for (int row = 1; row <= Display::kRows; ++row) {
    for (int col = 1; col <= Display::kCols; ++col) {
      display.at(row, col) = {static_cast<uint8_t>('A' + (row + col) % 26),
                              static_cast<uint8_t>(0x10 + row)};
    }
  }
  // Border 3 and the insert shape differ from the open prompt's border 4 and hidden cursor, so a
  // restore that leaves either out is noticed.
  display.set_border(3);
  display.set_cursor(23, 39);
  display.set_cursor_shape(CursorShape::kInsert);
}

// Columns count from 1 and both ends are included: 23 to 57 gives 35 characters. The CP437 bytes
// become UTF-8 so that they compare with the drawings as typed here.
std::string row_text(const Display& display, int row, int first, int last) {
  std::string bytes;
  for (int col = first; col <= last; ++col) bytes += static_cast<char>(display.at(row, col).ch);
  return cp437::to_utf8(bytes);
}

TEST(DeviceErrorPrompt, PrinterWindowLooksAsDrawn) {
  QueueConsole console({'r'});
  fill_screen(console.display());
  DeviceErrorPrompt prompt(console);
  prompt.printer_fault(PrinterCondition::kOffLine);
  ASSERT_TRUE(console.seen_prompt);
  const Display& shown = *console.seen_prompt;
  const std::vector<std::string> drawing = {
      "╔═════════════ ERROR ═════════════╗", "║                                 ║",
      "║  ERROR ON PRINTER               ║", "║  PRINTER OFF-LINE               ║",
      "║                                 ║", "║  ACTION:  RETRY  ABORT  IGNORE  ║",
      "║                                 ║", "╚═════════════════════════════════╝",
  };
  // Eight lines from row 9 fill rows 9 to 16, so rows 8 and 17 must still show the background.
  for (size_t i = 0; i < drawing.size(); ++i) {
    int row = 9 + static_cast<int>(i);
    EXPECT_EQ(row_text(shown, row, 23, 57), drawing[i]) << "row " << row;
    EXPECT_EQ(shown.at(row, 22), console.display().at(row, 22)) << "left of the window";
    EXPECT_EQ(shown.at(row, 58), console.display().at(row, 58)) << "right of the window";
  }
  EXPECT_EQ(shown.at(8, 40), console.display().at(8, 40)) << "above the window";
  EXPECT_EQ(shown.at(17, 40), console.display().at(17, 40)) << "below the window";
  EXPECT_EQ(shown.at(11, 26).attr, 0x4F);                                       // white on red
  // The text starts in column 26, after the frame and two blanks, so "ACTION:" ends in column 32
  // and the three initials fall in 35, 42 and 49. Column 36, the E of RETRY, has the plain
  // attribute again.
  for (int col : {35, 42, 49}) EXPECT_EQ(shown.at(14, col).attr, 0x4E) << col;  // R, A, I
  EXPECT_EQ(shown.at(14, 36).attr, 0x4F);
  EXPECT_EQ(shown.border(), 4);
  EXPECT_EQ(shown.cursor_shape(), CursorShape::kHidden);
}

TEST(DeviceErrorPrompt, DescriptionsOfEveryCondition) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> expected;
  };
  using D = DiskCondition;
  // The second field of DiskFault chooses READ or WRITE; for a catalogue in use the fourth, the
  // process id, adds a line only when it is not 0. The longest lines have 29 characters, just what
  // the 35 columns hold between the frame and two blanks on each side.
  const Case cases[] = {
      {describe(PrinterCondition::kOffLine), {"ERROR ON PRINTER ", "PRINTER OFF-LINE"}},
      {describe(PrinterCondition::kOutOfPaper), {"ERROR ON PRINTER ", "PRINTER OUT OF PAPER"}},
      {describe(DiskFault{'C', false, D::kNotReady}),
       {"ERROR ON DISK C: DURING READ", "DEVICE NOT READY"}},
      {describe(DiskFault{'C', true, D::kWriteProtected}),
       {"ERROR ON DISK C: DURING WRITE", "WRITE TO WRITE-PROTECTED DISK"}},
      {describe(DiskFault{'A', false, D::kCrcError}),
       {"ERROR ON DISK A: DURING READ", "CRC DATA ERROR"}},
      {describe(DiskFault{'C', true, D::kSectorNotFound}),
       {"ERROR ON DISK C: DURING WRITE", "SECTOR NOT FOUND"}},
      {describe(DiskFault{'C', true, D::kGeneralFailure}),
       {"ERROR ON DISK C: DURING WRITE", "GENERAL FAILURE"}},
      {describe(DiskFault{'D', false, D::kAllocationTable}),
       {"ERROR ON DISK D: DURING READ", "FILE ALLOCATION TABLE", "MEMORY IMAGE CORRUPT"}},
      {describe(DiskFault{'C', true, D::kInUse, 4242}),
       {"ERROR ON DISK C: DURING WRITE", "CATALOGUE IN USE", "BY PROCESS 4242"}},
      {describe(DiskFault{'C', true, D::kInUse, 0}),
       {"ERROR ON DISK C: DURING WRITE", "CATALOGUE IN USE"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, c.expected);
}

TEST(DeviceErrorPrompt, DiskWindowOffersRetryAndAbortOnly) {
  QueueConsole console({'r'});
  DeviceErrorPrompt prompt(console);
  prompt.disk_fault({'C', true, DiskCondition::kAllocationTable});
  const Display& shown = *console.seen_prompt;
  // Three description lines make the window one row taller; it still starts on row 9.
  EXPECT_EQ(row_text(shown, 9, 23, 57), "╔═════════════ ERROR ═════════════╗");
  EXPECT_EQ(row_text(shown, 11, 23, 57), "║  ERROR ON DISK C: DURING WRITE  ║");
  EXPECT_EQ(row_text(shown, 12, 23, 57), "║  FILE ALLOCATION TABLE          ║");
  EXPECT_EQ(row_text(shown, 13, 23, 57), "║  MEMORY IMAGE CORRUPT           ║");
  EXPECT_EQ(row_text(shown, 15, 23, 57), "║  ACTION:  RETRY  ABORT          ║");
  EXPECT_EQ(row_text(shown, 17, 23, 57), "╚═════════════════════════════════╝");
}

// The catalogue in use, by the highest process id Linux gives (4,194,304): the window as wide
// as every other, the process on a line of its own. The keys typed before it was shown are
// dropped once it is drawn, and only then.
TEST(DeviceErrorPrompt, CatalogueInUseWindowNamesTheProcessWithinItsWidth) {
  QueueConsole console({'r'});
  fill_screen(console.display());
  DeviceErrorPrompt prompt(console);
  EXPECT_EQ(prompt.disk_fault({'C', true, DiskCondition::kInUse, 4194304}), DeviceAction::kRetry);
  const Display& shown = *console.seen_prompt;
  const std::vector<std::string> drawing = {
      "╔═════════════ ERROR ═════════════╗", "║                                 ║",
      "║  ERROR ON DISK C: DURING WRITE  ║", "║  CATALOGUE IN USE               ║",
      "║  BY PROCESS 4194304             ║", "║                                 ║",
      "║  ACTION:  RETRY  ABORT          ║", "║                                 ║",
      "╚═════════════════════════════════╝",
  };
  for (size_t i = 0; i < drawing.size(); ++i) {
    const int row = 9 + static_cast<int>(i);
    EXPECT_EQ(row_text(shown, row, 23, 57), drawing[i]) << "row " << row;
    EXPECT_EQ(shown.at(row, 58), console.display().at(row, 58)) << "right of the window";
  }
  EXPECT_EQ(console.discards, 1);
  ASSERT_TRUE(console.discarded_at);
  // Equal pictures from the drop and from the first key read mean that nothing was still to be
  // drawn when the keys were dropped.
  EXPECT_TRUE(*console.discarded_at == shown) << "keys dropped before the window was drawn";
}

// One run of the prompt, for a printer fault or a disk fault. The action is looked at only when
// aborts is false, so the abort cases carry kRetry merely to fill the field. The name becomes part
// of the test's name, where GoogleTest wants letters and digits and no two alike.
struct KeyCase {
  const char* name;
  bool printer;
  std::deque<int> keys;
  bool aborts;
  DeviceAction action;
  int beeps;
};

class PromptKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PromptKeys, AnswerAndGiveTheScreenBack) {
  const KeyCase& c = GetParam();
  QueueConsole console(c.keys);
  fill_screen(console.display());
  const Display before = console.display();
  DeviceErrorPrompt prompt(console);
  auto ask = [&] {
    return c.printer ? prompt.printer_fault(PrinterCondition::kOutOfPaper)
                     : prompt.disk_fault({'C', false, DiskCondition::kNotReady});
  };
  if (c.aborts) {
    // ABORT is not a returned action: it leaves as a ProgramEnd with status 255, so getting past
    // ask() at all is a failure.
    try {
      ask();
      ADD_FAILURE() << "ABORT came back to the caller";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 255);
    }
  } else {
    EXPECT_EQ(ask(), c.action);
  }
  EXPECT_EQ(console.beeps, c.beeps);
  // Where a case has an answer it is the last key, so an empty queue shows that no earlier key was
  // taken for one.
  EXPECT_EQ(console.keys_left(), 0u);
  // This holds after the exception as well: the screen has to be given back on the way out of
  // ABORT, not only on a normal return.
  EXPECT_TRUE(console.display() == before) << "cells, cursor or border not restored";
  EXPECT_GE(console.presents, 1);
}

using A = DeviceAction;
// Letters count in either case. PrinterOtherKeysBeep has five keys refused with a beep each before
// 'i' is taken; for a disk 'i' and 'I' are refused too, so two beeps precede 'R'.
// NoKeysLeftEndsTheRun beeps once for 'x', then reads kNone and ends without a second beep.
INSTANTIATE_TEST_SUITE_P(
    DeviceErrorPrompt, PromptKeys,
    ::testing::Values(KeyCase{"PrinterR", true, {'R'}, false, A::kRetry, 0},
                      KeyCase{"Printerr", true, {'r'}, false, A::kRetry, 0},
                      KeyCase{"PrinterI", true, {'I'}, false, A::kIgnore, 0},
                      KeyCase{"Printeri", true, {'i'}, false, A::kIgnore, 0},
                      KeyCase{"PrinterA", true, {'A'}, true, A::kRetry, 0},
                      KeyCase{"Printera", true, {'a'}, true, A::kRetry, 0},
                      KeyCase{"PrinterOtherKeysBeep",
                              true,
                              {'x', key::kEnter, key::kEsc, key::kF1, ' ', 'i'},
                              false,
                              A::kIgnore,
                              5},
                      KeyCase{"DiskR", false, {'r'}, false, A::kRetry, 0},
                      KeyCase{"DiskA", false, {'A'}, true, A::kRetry, 0},
                      KeyCase{
                          "DiskIgnoreIsNotOffered", false, {'i', 'I', 'R'}, false, A::kRetry, 2},
                      KeyCase{"NoKeysLeftEndsTheRun", true, {'x'}, true, A::kRetry, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
