#include "platform/device_error_prompt.h"

#include <cctype>
#include <string_view>

#include "platform/frame.h"
#include "platform/keys.h"

namespace kv {
namespace {

// The window: white on red, a double frame, centred on the 80 x 25 screen.
constexpr uint8_t kWindowColour = 0x4F;
constexpr uint8_t kHotKeyColour = 0x4E;  // the letter that picks a choice, yellow
constexpr int kBorderColour = 4;         // red, while the prompt is up
// The longest lines, such as "WRITE TO WRITE-PROTECTED DISK" and the row with all three choices,
// are 29 characters: 3 + 29 + 3 = 35. A longer text would run into the frame.
constexpr int kWidth = 35;
constexpr int kTextCol = 3;  // from the window's left edge

// When `aborts` is set the run ends and `action` is not used, so ABORT's kRetry is only a filler.
struct Choice {
  char key;
  std::string_view word;
  bool printer_only;
  bool aborts;
  DeviceAction action;
};
// The order is the order on screen, and ask takes ABORT by its index 1: adding or moving an entry
// means checking that index.
constexpr Choice kChoices[] = {
    {'R', "RETRY", false, false, DeviceAction::kRetry},
    {'A', "ABORT", false, true, DeviceAction::kRetry},
    {'I', "IGNORE", true, false, DeviceAction::kIgnore},
};
constexpr std::string_view kActionLabel = "ACTION:";

std::string_view disk_condition_text(DiskCondition condition) {
  switch (condition) {
    case DiskCondition::kWriteProtected:
      return "WRITE TO WRITE-PROTECTED DISK";
    case DiskCondition::kNotReady:
      return "DEVICE NOT READY";
    case DiskCondition::kCrcError:
      return "CRC DATA ERROR";
    case DiskCondition::kSectorNotFound:
      return "SECTOR NOT FOUND";
    case DiskCondition::kGeneralFailure:
      return "GENERAL FAILURE";
    case DiskCondition::kAllocationTable:
      return "FILE ALLOCATION TABLE";
    case DiskCondition::kInUse:
      return "CATALOGUE IN USE";
  }
  return "GENERAL FAILURE";
}

void draw_window(Display& display, const Box& box) {
  draw_double_frame(display, box, kWindowColour, kWindowColour);
  write_centred(display, box, box.top, " ERROR ", kWindowColour);
}

// "ACTION:  RETRY  ABORT  IGNORE", each choice's first letter in the hot-key colour.
void draw_choices(Display& display, int row, int col, bool offers_ignore) {
  write_cells(display, row, col, kActionLabel, kWindowColour);
  col += static_cast<int>(kActionLabel.size());
  for (const Choice& choice : kChoices) {
    // Skipped before `col` moves, so a choice left out leaves no gap.
    if (choice.printer_only && !offers_ignore) continue;
    col += 2;
    write_cells(display, row, col, choice.word, kWindowColour);
    // Changes the attribute alone; the letter just written stays.
    display.at(row, col).attr = kHotKeyColour;
    col += static_cast<int>(choice.word.size());
  }
}

const Choice* choice_for_key(int key, bool offers_ignore) {
  int letter = std::toupper(key::char_of_key(key));
  for (const Choice& choice : kChoices) {
    if (choice.key == letter && (offers_ignore || !choice.printer_only)) return &choice;
  }
  return nullptr;
}

// Puts back what the window covered, also when the run ends while the prompt is up.
class CoveredScreen {
 public:
  // Copies the whole display, so the border colour and the cursor's place and shape come back
  // along with the cells.
  explicit CoveredScreen(Display& display) : display_(display), saved_(display) {}
  ~CoveredScreen() { display_ = saved_; }
  CoveredScreen(const CoveredScreen&) = delete;
  CoveredScreen& operator=(const CoveredScreen&) = delete;

 private:
  Display& display_;
  Display saved_;
};

}  // namespace

std::vector<std::string> describe(const DiskFault& fault) {
  std::string where = std::string("ERROR ON DISK ") + fault.drive + ": DURING " +
                      (fault.writing ? "WRITE" : "READ");
  if (fault.condition == DiskCondition::kAllocationTable) {
    return {where, "FILE ALLOCATION TABLE", "MEMORY IMAGE CORRUPT"};
  }
  if (fault.condition == DiskCondition::kInUse && fault.process > 0) {
    return {where, std::string(disk_condition_text(fault.condition)),
            "BY PROCESS " + std::to_string(fault.process)};
  }
  return {where, std::string(disk_condition_text(fault.condition))};
}

std::vector<std::string> describe(PrinterCondition condition) {
  constexpr std::string_view kOffLine = "PRINTER OFF-LINE";
  // The first eight characters are "PRINTER " with its blank, so the device's name is taken from
  // the condition's own text.
  std::string where = "ERROR ON " + std::string(kOffLine.substr(0, 8));
  return {where, std::string(condition == PrinterCondition::kOutOfPaper ? "PRINTER OUT OF PAPER"
                                                                        : kOffLine)};
}

DeviceErrorPrompt::DeviceErrorPrompt(Console& console) : console_(console) {}

DeviceAction DeviceErrorPrompt::disk_fault(const DiskFault& fault) {
  return ask(describe(fault), false);
}

DeviceAction DeviceErrorPrompt::printer_fault(PrinterCondition condition) {
  return ask(describe(condition), true);
}

DeviceAction DeviceErrorPrompt::ask(const std::vector<std::string>& description,
                                    bool offers_ignore) {
  Display& display = console_.display();
  const Choice* picked = nullptr;
  {
    CoveredScreen covered(display);
    // Frame, a blank row, the description, a blank row, the choices, a blank row, frame.
    int height = static_cast<int>(description.size()) + 6;
    const Box box{(Display::kRows - height) / 2 + 1, (Display::kCols - kWidth) / 2 + 1, height,
                  kWidth};
    draw_window(display, box);
    int row = box.top + 2;
    for (const std::string& line : description)
      write_cells(display, row++, box.left + kTextCol, line, kWindowColour);
    draw_choices(display, row + 1, box.left + kTextCol, offers_ignore);
    display.set_border(kBorderColour);
    display.set_cursor_shape(CursorShape::kHidden);
    // What was typed before the question was shown (while the run waited on the disk or the
    // printer) is no answer to it.
    console_.present();
    console_.discard_typed_ahead();
    while (picked == nullptr) {
      int key = console_.read_key();
      // With no keyboard left to answer, nothing can be retried: the run ends as on ABORT.
      if (key == key::kNone)
        picked = &kChoices[1];
      else
        picked = choice_for_key(key, offers_ignore);
      if (picked == nullptr) console_.beep();
    }
  }
  console_.present();
  if (picked->aborts) throw ProgramEnd{exit_status::kFatalStop};
  return picked->action;
}

}  // namespace kv
