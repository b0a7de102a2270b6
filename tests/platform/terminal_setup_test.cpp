// Which terminals the screen can be shown on, and how: the options the terminal console takes
// from TERM's terminfo entry, the locale and the environment, the refusals, and the entries and
// locales as this system's terminfo and C library give them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <string>

#include "platform/terminal_console.h"
#include "platform/terminfo.h"

namespace kv {
namespace {

using palette::ColourMode;

// Checks how a description of a terminal (TERM, its terminfo entry, the locale's character set and
// COLORTERM) becomes either console options or a refusal. The builders below make entries by hand,
// so the table behind terminal_setup depends on no installed entry; each row is copied into a
// TerminalDescription and the outcome compared. The Terminfo tests read the system's own entries
// instead. The locale test changes the environment of the whole process, so its fixture clears the
// variables before and after. The pairs in this string map each VT100 line-drawing character to
// itself.
constexpr const char* kVt100Pairs = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// An entry that can show the screen, with the keys and line-drawing set given.
TerminfoEntry entry(const char* f1, const char* pairs, const char* enter, const char* leave,
                    const char* enable = "", bool direct_colour = false) {
  // The leading true is cursor addressing; no_cursor_addressing() builds the entry that lacks it.
  return TerminfoEntry{true, direct_colour, f1, pairs, enter, leave, enable};
}
TerminfoEntry vt100_like() {
  return entry("\x1bOP", kVt100Pairs, "\x1b(0", "\x1b(B");
}
TerminfoEntry linux_console() {
  // The drawing set is loaded as the alternate set by the enable string, then the single bytes SO
  // (0x0E) and SI (0x0F) switch to it and back. The xterm-like entry swaps the set itself with an
  // escape sequence, so it has nothing to enable.
  return entry("\x1b[[A", kVt100Pairs, "\x0e", "\x0f", "\x1b)0");
}
TerminfoEntry direct_colour() {
  return entry("\x1bOP", kVt100Pairs, "\x1b(0", "\x1b(B", "", true);
}
TerminfoEntry no_cursor_addressing() {
  // Cursor addressing stays off. The line-drawing pairs are filled in so that, with a UTF-8
  // locale, only the missing cursor addressing can cause the refusal.
  TerminfoEntry dumb{};
  dumb.acs_pairs = kVt100Pairs;
  return dumb;
}
TerminfoEntry no_line_drawing() {
  // The switching sequences are present but there are no pairs, and that must count as having no
  // line-drawing set.
  return entry("\x1bOP", "", "\x1b(0", "\x1b(B");
}

enum class Lines { kUtf8, kLineDrawing };

struct SetupCase {
  const char* what;
  const char* term;
  // Empty means that terminfo has no entry at all, which is a different case from an entry without
  // cursor addressing.
  std::optional<TerminfoEntry> entry;
  const char* codeset;
  const char* colorterm;
  const char* refusal;  // a part of the message; "" when the screen can be shown
  // This field and the ones after it are compared only when refusal is empty; in the other rows
  // they just fill the place.
  TerminalFamily family;
  ColourMode colour;
  Lines lines;
  bool negotiate_keys;
};

// Neighbouring rows differ in little, to show what decides. TERM=dumb is told that it cannot place
// the cursor even when it has no entry, while xterm-kitty without an entry is told that the entry
// is missing. A locale that is not UTF-8 is no refusal by itself: xterm falls back to line
// drawing, and only vt52, which has no pairs, is turned away.
const SetupCase kSetupTable[] = {
    {"xterm, UTF-8", "xterm", vt100_like(), "UTF-8", nullptr, "", TerminalFamily::kXterm,
     ColourMode::kSixteen, Lines::kUtf8, true},
    {"the codeset named in small letters", "xterm", vt100_like(), "utf8", nullptr, "",
     TerminalFamily::kXterm, ColourMode::kSixteen, Lines::kUtf8, true},
    {"COLORTERM asks for 24-bit colour", "xterm", vt100_like(), "UTF-8", "truecolor", "",
     TerminalFamily::kXterm, ColourMode::kTrueColour, Lines::kUtf8, true},
    {"the entry has RGB", "xterm-direct", direct_colour(), "UTF-8", nullptr, "",
     TerminalFamily::kXterm, ColourMode::kTrueColour, Lines::kUtf8, true},
    {"the Linux console's keys", "linux", linux_console(), "UTF-8", nullptr, "",
     TerminalFamily::kLinux, ColourMode::kSixteen, Lines::kUtf8, false},
    {"a locale that is not UTF-8", "xterm", vt100_like(), "ANSI_X3.4-1968", nullptr, "",
     TerminalFamily::kXterm, ColourMode::kSixteen, Lines::kLineDrawing, true},
    {"Latin-1 on the Linux console", "linux", linux_console(), "ISO-8859-1", nullptr, "",
     TerminalFamily::kLinux, ColourMode::kSixteen, Lines::kLineDrawing, false},
    {"TERM not set", nullptr, std::nullopt, "UTF-8", nullptr, "TERM is not set",
     TerminalFamily::kXterm, ColourMode::kSixteen, Lines::kUtf8, true},
    {"TERM empty", "", std::nullopt, "UTF-8", nullptr, "TERM is not set", TerminalFamily::kXterm,
     ColourMode::kSixteen, Lines::kUtf8, true},
    {"TERM=dumb", "dumb", no_cursor_addressing(), "UTF-8", nullptr,
     "the terminal (TERM=dumb) cannot place the cursor", TerminalFamily::kXterm,
     ColourMode::kSixteen, Lines::kUtf8, true},
    {"TERM=dumb without an entry", "dumb", std::nullopt, "UTF-8", nullptr,
     "cannot place the cursor", TerminalFamily::kXterm, ColourMode::kSixteen, Lines::kUtf8, true},
    {"an entry without cup", "glasstty", no_cursor_addressing(), "UTF-8", nullptr,
     "the terminal (TERM=glasstty) cannot place the cursor", TerminalFamily::kXterm,
     ColourMode::kSixteen, Lines::kUtf8, true},
    {"no entry for TERM", "xterm-kitty", std::nullopt, "UTF-8", nullptr,
     "terminfo has no entry for TERM=xterm-kitty", TerminalFamily::kXterm, ColourMode::kSixteen,
     Lines::kUtf8, true},
    {"not UTF-8 and no line-drawing set", "vt52", no_line_drawing(), "ANSI_X3.4-1968", nullptr,
     "the locale's character set (ANSI_X3.4-1968) is not UTF-8 and the terminal (TERM=vt52) has "
     "no line-drawing set",
     TerminalFamily::kXterm, ColourMode::kSixteen, Lines::kUtf8, true},
    {"no locale character set at all", "vt52", no_line_drawing(), "", nullptr, "is not UTF-8",
     TerminalFamily::kXterm, ColourMode::kSixteen, Lines::kUtf8, true},
};

TEST(TerminalSetup, OptionsAndRefusalsComeFromTheEntryAndTheLocale) {
  for (const SetupCase& c : kSetupTable) {
    SCOPED_TRACE(c.what);
    TerminalDescription terminal;
    terminal.term = c.term;
    terminal.entry = c.entry;
    terminal.codeset = c.codeset;
    terminal.colorterm = c.colorterm;
    ParseResult<TerminalOptions> setup = terminal_setup(terminal);
    if (*c.refusal != '\0') {
      // An ASSERT leaves the whole test, so the rows after a failing one are not tried.
      ASSERT_FALSE(setup.ok());
      EXPECT_NE(setup.error().message.find(c.refusal), std::string::npos) << setup.error().message;
      continue;
    }
    ASSERT_TRUE(setup.ok()) << setup.error().message;
    const TerminalOptions& options = setup.value();
    EXPECT_EQ(options.family, c.family);
    EXPECT_EQ(options.colour, c.colour);
    // The set is handed over only when it is needed: the UTF-8 rows must leave it empty although
    // their entries have one.
    EXPECT_EQ(options.line_drawing.has_value(), c.lines == Lines::kLineDrawing);
    EXPECT_EQ(options.negotiate_keys, c.negotiate_keys);
  }
}

TEST(TerminalSetup, TheLineDrawingSetIsTheEntrys) {
  TerminalDescription terminal;
  terminal.term = "linux";
  terminal.entry = linux_console();
  // A character set other than UTF-8 is needed here, or the options would carry no line-drawing
  // set to look at.
  terminal.codeset = "ANSI_X3.4-1968";
  ParseResult<TerminalOptions> setup = terminal_setup(terminal);
  ASSERT_TRUE(setup.ok()) << setup.error().message;
  const std::optional<LineDrawingSet>& line_drawing = setup.value().line_drawing;
  ASSERT_TRUE(line_drawing);
  EXPECT_EQ(line_drawing->enter, "\x0e");
  EXPECT_EQ(line_drawing->leave, "\x0f");
  EXPECT_EQ(line_drawing->enable, "\x1b)0");
}

// The entries of ncurses-base, which every Debian system has.
TEST(Terminfo, EntriesAsThisSystemHasThem) {
  auto xterm = read_terminfo("xterm");
  ASSERT_TRUE(xterm);
  EXPECT_TRUE(xterm->cursor_addressing);
  EXPECT_EQ(xterm->f1_key, "\x1bOP");
  EXPECT_EQ(xterm->enter_acs, "\x1b(0");
  EXPECT_TRUE(LineDrawingSet::from_terminfo(xterm->acs_pairs, xterm->enter_acs, xterm->exit_acs,
                                            xterm->enable_acs));
  EXPECT_EQ(terminal_family_of(*xterm), TerminalFamily::kXterm);

  auto linux_entry = read_terminfo("linux");
  ASSERT_TRUE(linux_entry);
  EXPECT_EQ(terminal_family_of(*linux_entry), TerminalFamily::kLinux);
  EXPECT_EQ(linux_entry->enter_acs, "\x0e");

  auto dumb = read_terminfo("dumb");
  ASSERT_TRUE(dumb);
  EXPECT_FALSE(dumb->cursor_addressing);
  // A string capability that the entry lacks reads as empty text.
  EXPECT_EQ(dumb->acs_pairs, "");

  // An unknown name and an empty one both give an empty result, which the caller can test like a
  // missing entry.
  EXPECT_FALSE(read_terminfo("no-such-terminal-kv"));
  EXPECT_FALSE(read_terminfo(""));
}

TEST(Terminfo, TerminalFamilyComesFromTerm) {
  EXPECT_EQ(terminal_family_from_term("linux"), TerminalFamily::kLinux);
  EXPECT_EQ(terminal_family_from_term("xterm-256color"), TerminalFamily::kXterm);
  EXPECT_EQ(terminal_family_from_term("rxvt-unicode"), TerminalFamily::kXterm);
  // With no TERM the xterm family is the fallback, as it is for names other than linux here.
  EXPECT_EQ(terminal_family_from_term(nullptr), TerminalFamily::kXterm);
}

// The three variables are those that decide LC_CTYPE. They belong to the process, so clearing them
// in TearDown too keeps one test's locale from reaching the next.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(LocaleEnvironment, CodesetComesFromTheLocaleAndTheProgramsOwnStaysAsItWas) {
  // A null locale only asks for the current one. The answer is copied into a string because later
  // setlocale calls may overwrite the C library's buffer.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(is_utf8_codeset(locale_codeset()));
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_TRUE(is_utf8_codeset(locale_codeset()));
  // LC_ALL overrides the other two, so it has to go before LC_CTYPE and LANG can be seen to
  // matter.
  unsetenv("LC_ALL");
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_CTYPE", "C", 1);  // LC_CTYPE before LANG
  EXPECT_FALSE(is_utf8_codeset(locale_codeset()));
  // A locale the system has no data for: its name tells the character set.
  setenv("LC_ALL", "xx_NOWHERE.UTF-8@euro", 1);
  // The part between the dot and the @ is taken, so the modifier "@euro" is left out.
  EXPECT_EQ(locale_codeset(), "UTF-8");
  setenv("LC_ALL", "xx_NOWHERE", 1);
  // Without a dot the name tells nothing and the codeset is empty, the input that the last row of
  // the setup table covers.
  EXPECT_EQ(locale_codeset(), "");
  // locale_codeset must leave no trace, whether or not the locale it looked up exists.
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

}  // namespace
}  // namespace kv
