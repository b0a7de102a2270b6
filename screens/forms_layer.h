// The forms layer: shows ScreenDefs on the console, keeps the stack of open screens, and lets
// the user operate their fields (menus, entry fields, the pause prompt) with the help key and
// the alert keys. Every procedure of the program talks to the screen through this class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "screens/screen_def.h"

namespace kv {

class HelpViewer;
struct ShownScreen;
enum class FieldExit : uint8_t;

class Forms {
 public:
  static constexpr int kAlertSlots = 16;

  explicit Forms(Console& console);
  ~Forms();
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;

  Console& console() { return console_; }

  // Screens.
  void show_screen(const ScreenDef& screen);
  void run_input();
  int picked_choice() const { return picked_choice_; }
  // Writes into a DisplayArea (its item number, from 1) of `screen` when that screen is on top.
  void show_in_area(const ScreenDef& screen, int area_item, std::string_view text);
  // The characters a DisplayArea of the screen on top holds (empty when it is not on top).
  std::string area_text(const ScreenDef& screen, int area_item) const;

  // Fields of the screen on top, numbered from 1 in list order.
  int completed_field() const { return stack_.empty() ? 0 : completed_field_; }
  int last_key() const { return last_key_; }
  void select_field(int number);
  void select_current_field();  // input stays on the field the last run_input completed
  void display_fields();
  void display_fields(int number);
  void display_fields(int first, int last);
  void erase_fields();
  void erase_fields(int number);
  void erase_fields(int first, int last);

  // Run-wide settings.
  void add_alert_key(int code);
  void set_help_file(std::string name);
  void beep();

  // Closes, top first, every screen opened since the scope began: what call_procedure does when
  // the called procedure returns.
  class ProcedureScope {
   public:
    explicit ProcedureScope(Forms& forms);
    ~ProcedureScope();
    ProcedureScope(const ProcedureScope&) = delete;
    ProcedureScope& operator=(const ProcedureScope&) = delete;

   private:
    Forms& forms_;
    int owner_;
  };

  // For tests and the help window: how many screens are open.
  int open_screens() const;

 private:
  class EditorHost;  // all that the field editors may use of the forms layer

  ShownScreen* top();
  const ShownScreen* top() const;
  void close_top();
  void close_screens_of(int owner);
  void place_window(ShownScreen& shown, const ScreenDef& screen) const;
  FieldExit operate_current_field(ShownScreen& shown);
  void field_became_current(ShownScreen& shown);
  bool step_back(ShownScreen& shown);
  void for_fields(int first, int last, bool erase);
  bool is_alert(int code) const;
  int read_key_for_field();
  void show_help();

  Console& console_;
  std::vector<std::unique_ptr<ShownScreen>> stack_;
  int procedure_depth_ = 0;
  int picked_choice_ = 0;
  int completed_field_ = 0;
  int last_key_ = 0;
  bool insert_mode_ = false;  // the string editor's mode, toggled by Insert for the whole run

  // The field last operated, beside which windows are placed.
  int last_field_row_ = 1;
  int last_field_col_ = 1;
  int last_field_width_ = 0;

  struct AlertRange {
    int low = 0;
    int high = -1;
  };
  AlertRange alert_keys_[kAlertSlots];
  int alert_count_ = 0;

  std::string help_file_;
  std::string default_help_topic_ = std::string(8, ' ');
  std::string current_help_topic_;
  std::unique_ptr<HelpViewer> help_;
};

// The update form's text helper: the non-blank part of `text` centred in the same length.
std::string centre_text(std::string_view text);

}  // namespace kv
