// The help key and the help file: F1 and Shift-F1 over a field's, the screen's or the default
// topic, the help window and what it gives back, the failure texts, and the file's format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "screens/help_file.h"
#include "screens/help_viewer.h"
#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_drawing.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::FormsRig;
using testing::same_cells;
using testing::shows;
using testing::TextVar;

// The format test counts four entries here. The lower-case [ordernum] has to be found as ORDERNUM,
// and the blank line that ends [NAME] has to be dropped from its entry.
const char* const kHelpText =
    "KIVOTRACK HELP FILE\n"
    "lines before the first entry are not shown\n"
    "[ACTION]\n"
    "Pick the action.\n"
    "[NAME]\n"
    "Type the group name.\n"
    "\n"
    "[ordernum]\n"
    "Type the order number.\n"
    "[SCR]\n"
    "About the whole screen.\n";

class HelpFiles : public ::testing::Test {
 protected:
  // Creates the directories first, since a name may contain some and one test removes dir_ itself.
  // Binary mode keeps the byte count exact for the size limit test. The stream is a temporary, so
  // the file is closed before the path is returned.
  std::string write(const std::string& name, const std::string& contents = kHelpText) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << contents;
    return (dir_ / name).string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // temp_ has to stay above dir_: members are initialised in the order of declaration, and dir_ is
  // bound to the path that temp_ gives.
  testing::TempDir temp_{"kvhelp"};
  const fs::path& dir_ = temp_.path();
};

// Field 1 a menu, 2 a string field, 3 a pause, each with its help topic.
struct HelpScreen {
  // The menu is told it has 2 choices and takes them from the text items after it, so ONE and TWO
  // must follow it directly. The pause is given no topic, so help on it comes from the screen's
  // topic.
  HelpScreen(std::string menu_topic, std::string text_topic, std::string screen_topic = "") {
    screen.help_topic = std::move(screen_topic);
    screen.items = {
        text_item(1, 1, 0x07, rep('.', 80)),
        menu_field(3, 10, 0x0A, pick.bind(), Picture::string(3), std::move(menu_topic), true, 2),
        text_item(4, 10, 0x0E, "ONE"),
        text_item(4, 20, 0x0E, "TWO"),
        entry_field(6, 10, 0x0A, text.bind(), Picture::string(8), std::move(text_topic)),
        pause_field(8, 10, 0x8A, "Press a key")};
  }
  TextVar pick{3}, text{8};
  ScreenDef screen;
};

// Keys on field `field` of `screen`; the display shown while the help window waited for its
// closing key is reads[1] when F1 opened one.
struct HelpRun {
  // Runs one whole input in the constructor. An empty help_file means that set_help_file is not
  // called at all, which is not the same as naming a file that is missing. The screen is shown
  // before select_field because the selection applies to the screen on display.
  HelpRun(const std::string& help_file, HelpScreen& s, int field, const std::string& keys)
      : rig(keys) {
    if (!help_file.empty()) rig.forms.set_help_file(help_file);
    rig.forms.show_screen(s.screen);
    rig.forms.select_field(field);
    returned = rig.input();
  }
  // reads[0] is the field waiting for F1 and reads[1] the help window, so this fits scripts that
  // begin with F1. With fewer reads, at() throws and the test fails.
  const Display& in_help() const { return rig.console.reads.at(1); }
  FormsRig rig;
  bool returned = false;
};

TEST_F(HelpFiles, F1AndShiftF1ShowTheFieldsEntryAndGiveTheScreenBack) {
  const std::string file = write("KVTRACK.HLP");
  for (const char* help_key : {"F1", "Shift-F1"}) {
    HelpScreen s("action", "name");
    // The four keys give four reads: reads[0] before Right, reads[1] with TWO highlighted before
    // the help key, reads[2] in the help window before x, and reads[3] back in the menu before
    // Enter.
    HelpRun run(file, s, 1, std::string("Right ") + help_key + " x Enter");
    ASSERT_TRUE(run.returned) << help_key;
    const auto& reads = run.rig.console.reads;
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_TRUE(shows(reads[2], "Pick the action.")) << help_key;
    EXPECT_TRUE(shows(reads[2], " HELP "));
    EXPECT_FALSE(shows(reads[2], "lines before"));
    EXPECT_TRUE(same_cells(reads[3], reads[1])) << help_key;  // highlight on TWO and all
    EXPECT_EQ(run.rig.forms.picked_choice(), 2) << help_key;  // the same menu went on
    EXPECT_EQ(run.rig.console.beeps(), 0);
  }
}

// The window stands in the middle of the screen: the frame with its title and closing prompt
// white on blue, the entry yellow on blue inside.
TEST_F(HelpFiles, TheWindowLooksAsDrawn) {
  HelpScreen s("action", "name");
  HelpRun run(write("KVTRACK.HLP"), s, 1, "F1 x Enter");
  ASSERT_TRUE(run.returned);
  // Top row 11, left column 27, 5 rows, 28 columns. On a row of 80 columns, 28 leave 52, which is
  // 26 on either side, so the window covers columns 27 to 54.
  const testing::WindowArea window{11, 27, 5, 28};
  // clang-format off
  const std::vector<std::string> glyphs = {
      "╔══════════ HELP ══════════╗",
      "║                          ║",
      "║ Pick the action.         ║",
      "║                          ║",
      "╚═ Press any key to close ═╝",
  };
  // One letter for each cell: f is attribute 0x1F and t is 0x1E, as mapped in the comparison
  // below.
  const std::vector<std::string> colours = {
      "ffffffffffffffffffffffffffff",
      "fttttttttttttttttttttttttttf",
      "fttttttttttttttttttttttttttf",
      "fttttttttttttttttttttttttttf",
      "ffffffffffffffffffffffffffff",
  };
  // clang-format on
  EXPECT_EQ(testing::glyph_rows(run.in_help(), window), glyphs);
  EXPECT_EQ(testing::colour_rows(run.in_help(), window, {{0x1F, 'f'}, {0x1E, 't'}}), colours);
}

TEST_F(HelpFiles, EditingGoesOnInTheSameFieldAfterTheHelpWindow) {
  HelpScreen s("action", "name");
  // A, B and F1 are reads 0 to 2, so the help window is reads[3]. The x closes it and does not
  // reach the field. CD lands behind AB because the field is continued; entering it afresh would
  // let C replace the old text.
  HelpRun run(write("KVTRACK.HLP"), s, 2, "\"AB\" F1 x \"CD\" Enter");
  ASSERT_TRUE(run.returned);
  EXPECT_TRUE(shows(run.rig.console.reads[3], "Type the group name."));
  EXPECT_EQ(s.text.value(), "ABCD    ");
  EXPECT_EQ(run.rig.forms.completed_field(), 2);
}

struct TopicCase {
  const char* field_topic;
  const char* screen_topic;
  int field;
  const char* shown;  // the entry's text, or nullptr when F1 reaches the field
};

// The empty test comes first because find_first_not_of also gives npos for an empty string, which
// would then print as blanks. The two words keep cases such as field 2 without topics and field 2
// with blank topics apart.
std::string topic_text(const std::string& topic) {
  if (topic.empty()) return "none";
  return topic.find_first_not_of(' ') == std::string::npos ? "blanks" : topic;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TopicCase.
void PrintTo(const TopicCase& c, std::ostream* os) {
  *os << "field " << c.field << " topic " << topic_text(c.field_topic) << " screen "
      << topic_text(c.screen_topic);
}

// HelpFiles already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class HelpTopics : public HelpFiles, public ::testing::WithParamInterface<TopicCase> {};

TEST_P(HelpTopics, ComeFromTheFieldElseTheScreenElseTheDefault) {
  const TopicCase& c = GetParam();
  HelpScreen s(c.field_topic, c.field_topic, c.screen_topic);
  const bool help = c.shown != nullptr;
  // Without help no window opens, so the script has no x to close one. On the pause F1 itself
  // completes the field and the Enter stays unread.
  HelpRun run(write("KVTRACK.HLP"), s, c.field, help ? "F1 x Enter" : "F1 Enter");
  ASSERT_TRUE(run.returned);
  if (help) {
    EXPECT_TRUE(shows(run.in_help(), c.shown));
    EXPECT_EQ(run.rig.console.beeps(), 0);
  } else {
    // The field gets F1: a beep in a menu or an entry field, the key that completes a pause.
    EXPECT_FALSE(shows(run.rig.console.reads.back(), " HELP "));
    EXPECT_EQ(run.rig.console.beeps(), c.field == 3 ? 0 : 1);
    EXPECT_EQ(run.rig.forms.completed_field(), c.field);
  }
}

// Topics match in either case, and only their first 8 characters count: ordernumber finds
// ORDERNUM. A topic of blanks counts as none, so "   " with the screen topic Scr shows the SCR
// entry, and blanks in both places leave F1 to the field.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpTopics,
    ::testing::Values(TopicCase{"action", "", 1, "Pick the action."},
                      TopicCase{"name", "scr", 2, "Type the group name."},
                      TopicCase{"ordernumber", "", 2, "Type the order number."},
                      TopicCase{"", "scr", 1, "About the whole screen."},
                      TopicCase{"   ", "Scr", 2, "About the whole screen."},
                      TopicCase{"", "scr", 3, "About the whole screen."},
                      TopicCase{"", "", 1, nullptr}, TopicCase{"", "", 2, nullptr},
                      TopicCase{"", "", 3, nullptr}, TopicCase{"  ", "  ", 2, nullptr}),
    testing::CaseName());

TEST_F(HelpFiles, FailureTextsForAMissingFileAndAMissingEntry) {
  HelpScreen s("action", "reorder");
  // Each of the six groups serves one call of help_text below: F1 opens the window, x closes it
  // and Enter completes the field.
  FormsRig rig("F1 x Enter  F1 x Enter  F1 x Enter  F1 x Enter  F1 x Enter  F1 x Enter");
  // Clearing the reads makes index 1 the help window of this request. The field is selected every
  // time because the Enter before has moved input on. The display is returned by value, so it
  // outlives the next clear.
  auto help_text = [&](int field) {
    rig.console.reads.clear();
    rig.forms.select_field(field);
    EXPECT_TRUE(rig.input());
    return rig.console.reads.at(1);
  };
  const std::string file = path("KVTRACK.HLP");
  rig.forms.set_help_file(file);
  rig.forms.show_screen(s.screen);
  EXPECT_TRUE(shows(help_text(1), HelpViewer::kNoHelp));
  EXPECT_TRUE(shows(help_text(1), HelpViewer::kFileMissing));  // looked for again, still missing
  // The file is picked up by the next request without another set_help_file, so an earlier failure
  // is not remembered as final.
  write("KVTRACK.HLP");
  EXPECT_TRUE(shows(help_text(1), "Pick the action."));
  EXPECT_TRUE(shows(help_text(2), HelpViewer::kNoTopic));
  fs::remove(file);
  EXPECT_TRUE(shows(help_text(1), HelpViewer::kFileMissing));  // not the first request
  // Naming the file again, even under the same path, starts over: the next failure shows kNoHelp
  // as the very first one did, not kFileMissing.
  rig.forms.set_help_file(file);
  EXPECT_TRUE(shows(help_text(1), HelpViewer::kNoHelp));
}

TEST_F(HelpFiles, AFileWithoutTheSignatureIsNoHelpFile) {
  std::string contents = kHelpText;
  // Cuts the first line with its newline, so the text now begins at "lines before the first entry"
  // and the entries themselves are intact.
  contents.erase(0, contents.find('\n') + 1);
  HelpScreen s("action", "");
  HelpRun run(write("KVTRACK.HLP", contents), s, 1, "F1 x Enter");
  EXPECT_TRUE(shows(run.in_help(), HelpViewer::kNoHelp));
  EXPECT_FALSE(shows(run.in_help(), "Pick the action."));
}

TEST_F(HelpFiles, WithNoHelpFileNamedEveryRequestFails) {
  HelpScreen s("action", "");
  HelpRun run("", s, 1, "F1 x Enter");
  ASSERT_TRUE(run.returned);
  EXPECT_TRUE(shows(run.in_help(), HelpViewer::kNoHelp));
}

TEST_F(HelpFiles, LoadingSaysWhyAFileIsNoHelpFile) {
  std::string unsigned_text = kHelpText;
  unsigned_text.erase(0, unsigned_text.find('\n') + 1);
  // The number in the error is 0 when the file as a whole is refused and 1 when its first line is
  // at fault. BIG.HLP begins with a valid signature, so its size alone is the reason for the
  // refusal.
  const struct {
    const char* what;
    std::string path;
    ParseError error;
  } cases[] = {
      {"no file named", "", {0, "no help file is named"}},
      {"a missing file", path("MISSING.HLP"), {0, "cannot be read"}},
      {"more than 1 MiB",
       write("BIG.HLP", std::string(kHelpText) + std::string(1 << 20, 'x')),
       {0, "is larger than 1 MiB"}},
      {"no signature",
       write("PLAIN.HLP", unsigned_text),
       {1, "the first line is not KIVOTRACK HELP FILE"}},
  };
  for (const auto& c : cases) {
    auto loaded = load_help_file(c.path);
    ASSERT_FALSE(loaded.ok()) << c.what;
    EXPECT_EQ(loaded.error(), c.error) << c.what;
  }
  // Pads the text with blanks to exactly 1 << 20 = 1048576 bytes. The limit is inclusive: this
  // size still loads.
  auto exactly_the_limit = write(
      "LIMIT.HLP", std::string(kHelpText).append((1 << 20) - std::string(kHelpText).size(), ' '));
  EXPECT_TRUE(load_help_file(exactly_the_limit).ok());
}

struct NameCase {
  const char* given;    // relative to the test's directory
  const char* written;  // the file that holds the help
};

TEST_F(HelpFiles, ANameWithoutAnExtensionGetsHlp) {
  // Only the last part of the path decides. The dot in help.d is no extension, so help.d/KVTRACK
  // becomes help.d/KVTRACK.HLP, while an extension already there, in either case, is kept.
  for (NameCase c : {NameCase{"KVTRACK", "KVTRACK.HLP"},
                     {"KVTRACK.TXT", "KVTRACK.TXT"},
                     {"help.d/KVTRACK", "help.d/KVTRACK.HLP"},
                     {"a.b/c.d/HELP", "a.b/c.d/HELP.HLP"},
                     {"help.d/KV.hlp", "help.d/KV.hlp"}}) {
    // Removes the files of the case before, so that a leftover KVTRACK.HLP cannot answer for
    // another name; write creates the directory again.
    fs::remove_all(dir_);
    write(c.written);
    HelpScreen s("action", "");
    HelpRun run(path(c.given), s, 1, "F1 x Enter");
    ASSERT_TRUE(run.returned) << c.given;
    EXPECT_TRUE(shows(run.in_help(), "Pick the action.")) << c.given;
  }
}

TEST_F(HelpFiles, TheTopicOfAClosedWindowDoesNotOutliveIt) {
  const std::string file = write("KVTRACK.HLP");
  HelpScreen under("", "");  // no topics: F1 beeps on its menu
  HelpScreen over("action", "name");
  over.screen.window_width = 40;
  over.screen.window_height = 10;
  FormsRig rig("Enter  F1 Enter");
  rig.forms.set_help_file(file);
  rig.forms.show_screen(under.screen);
  {
    // Leaving this block closes the window of `over` and makes the menu of `under` the one that
    // the next input operates.
    Forms::ProcedureScope scope(rig.forms);
    rig.forms.show_screen(over.screen);
    ASSERT_TRUE(rig.input());  // the window's menu; its entry field ("NAME") is current next
  }
  ASSERT_TRUE(rig.input());
  // Had the topic NAME survived, F1 would have opened a help window, Enter would have closed it,
  // and the input above would have run out of keys.
  EXPECT_EQ(rig.console.beeps(), 1);
  EXPECT_EQ(rig.forms.picked_choice(), 1);
}

TEST(HelpFileFormat, EntriesByUpperCaseNameWithTheirLinesInCodePage437) {
  // The UTF-8 bytes E2 99 AB are one character, which is 0x0E in code page 437. The blank lines in
  // the middle of the entry are kept because the bracketed long name follows them as ordinary
  // text, which gives five lines.
  auto parsed = parse_help_file(
      "KIVOTRACK HELP FILE\r\n[Album]\r\nFirst \xE2\x99\xAB line\r\n\tTabbed\r\n\r\n  \r\n"
      "[TOOLONGNAME]\r\n[YEARREL]\r\n");
  ASSERT_TRUE(parsed.ok());
  HelpFile& file = parsed.value();
  // Presence is tested with count before the lookup, since operator[] would add an empty entry for
  // a missing name.
  ASSERT_EQ(file.entries.count("ALBUM"), 1u);
  const std::vector<std::string> album = file.entries["ALBUM"];
  ASSERT_EQ(album.size(), 5u);
  EXPECT_EQ(album[0], "First \x0E line");
  EXPECT_EQ(album[1], "    Tabbed");
  EXPECT_EQ(album[4], "[TOOLONGNAME]");  // more than 8 characters: no entry name
  EXPECT_TRUE(file.entries["YEARREL"].empty());
  auto full = parse_help_file(kHelpText);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value().entries.size(), 4u);
  EXPECT_EQ(full.value().entries["NAME"], std::vector<std::string>{"Type the group name."});
  EXPECT_EQ(full.value().entries["ORDERNUM"], std::vector<std::string>{"Type the order number."});
  const ParseError no_signature{1, "the first line is not KIVOTRACK HELP FILE"};
  for (std::string_view text : {"KIVOTRACK HELP\n[ALBUM]\nx\n", ""}) {
    auto refused = parse_help_file(text);
    ASSERT_FALSE(refused.ok()) << text;
    EXPECT_EQ(refused.error(), no_signature) << text;
  }
}

}  // namespace
}  // namespace kv
