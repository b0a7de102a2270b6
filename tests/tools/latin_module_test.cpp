// ICU is loaded (as kvtrack-util's module of Latin spelling) only when a text holds a character
// code page 437 lacks, MeCab (its module of Japanese reading) only when a text is read as
// Japanese; the text that does not load ICU comes out as ICU's way gives it, in both spellings.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "tests/support/catalogue_dir.h"
#include "tools/latin_spelling.h"
#include "tools/transliteration.h"

namespace kv::tool {
namespace {

namespace fs = std::filesystem;

// The module's entry point, loaded as the tool loads it (the copy beside this test program).
const KvtrackLatinModule* module_entry() {
  const std::string path = fs::read_symlink("/proc/self/exe").parent_path() / kLatinModuleName;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  if (!module) return nullptr;
  const auto* entry = static_cast<const KvtrackLatinModule*>(dlsym(module, kLatinModuleEntry));
  EXPECT_NE(entry, nullptr) << kLatinModuleEntry;
  return entry;
}

// Every character a field holds, alone, between letters, and all of them in one text: what the
// tool gives without ICU is what ICU's way gives.
TEST(LatinModule, TextThatCodePage437HoldsIsWhatIcuWouldGive) {
  const KvtrackLatinModule* icu = module_entry();
  ASSERT_NE(icu, nullptr);
  std::string all;
  auto same = [&](const std::string& utf8) {
    ParseResult<FieldText> without = field_text(utf8);
    ASSERT_TRUE(without.ok()) << utf8 << ": " << without.error().message;
    for (const ParseResult<FieldText>& with :
         {icu->spell({.utf8 = utf8}), icu->release_1_0(utf8)}) {
      ASSERT_TRUE(with.ok()) << utf8 << ": " << with.error().message;
      EXPECT_EQ(without.value().bytes, with.value().bytes) << utf8;
      EXPECT_EQ(without.value().transliterated, with.value().transliterated) << utf8;
    }
  };
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (cp437::is_control(static_cast<unsigned char>(byte))) continue;
    std::string glyph;
    cp437::append_utf8(glyph, cp437::to_unicode(static_cast<unsigned char>(byte)));
    same(glyph);
    same("A" + glyph + "e");
    all += glyph;
  }
  same(all);
}

// kvtrack-util import reading a pipe: rows in code page 437 leave ICU unmapped; the first row in
// another script maps it; MeCab is mapped by the first row read as Japanese, and by no other.
TEST(LatinModule, TheToolMapsIcuOnlyForAScriptCodePage437Lacks) {
  testing::CatalogueDir dir;
  ASSERT_EQ(mkfifo("rows.fifo", 0600), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int in = open("rows.fifo", O_RDONLY);
    int out = open("import.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    const std::string util = testing::util_path();
    execl(util.c_str(), util.c_str(), "import", "-", nullptr);
    _exit(127);
  }
  const int rows = open("rows.fifo", O_WRONLY);
  ASSERT_GE(rows, 0);
  auto write_rows = [&](const std::string& text) {
    ASSERT_EQ(write(rows, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  auto maps = [&](const char* library) {
    return testing::read_file("/proc/" + std::to_string(pid) + "/maps").find(library) !=
           std::string::npos;
  };
  // The import has read a row once its batch is begun: its album file has grown.
  auto wait_for_size = [](uintmax_t bigger_than) {
    for (int i = 0; i < 6000 && fs::file_size("KVTRACK.DAT") <= bigger_than; ++i) usleep(10000);
  };
  const uintmax_t empty = fs::file_size("KVTRACK.DAT");
  write_rows(testing::csv_header() +
             testing::csv_row({{"NAME", "Motörhead"}, {"ALBUM", "Ace Ünder ½"}}));
  std::string many;  // a block of slots, so that the next row is read after it reached the disk
  auto row = [](const std::string& name, const std::string& album) {
    return testing::csv_row({{"NAME", name}, {"ALBUM", album}});
  };
  for (int i = 0; i < 3000; ++i) many += row("Café Noir " + std::to_string(i), "Été");
  write_rows(many);
  wait_for_size(empty + 4096);
  EXPECT_FALSE(maps("libicu"));
  uintmax_t before = fs::file_size("KVTRACK.DAT");
  many.clear();
  // Han without kana in any row so far: read in Mandarin, without MeCab.
  for (int i = 0; i < 3000; ++i) many += row("Кино " + std::to_string(i), "Группа крови 青山");
  write_rows(many);
  wait_for_size(before);
  EXPECT_TRUE(maps("libicu"));
  EXPECT_FALSE(maps("libmecab"));
  before = fs::file_size("KVTRACK.DAT");
  many.clear();
  for (int i = 0; i < 3000; ++i) many += row("カゼノオト " + std::to_string(i), "ひかりの森");
  write_rows(many);
  wait_for_size(before);
  EXPECT_TRUE(maps("libmecab"));
  close(rows);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::read_file("import.out");
}

// A kvtrack-util that finds no module (a copy where none is beside it or installed) refuses a text
// that needs one, saying why, and takes what code page 437 holds as before; with the Latin module
// but not the Japanese one, it spells Cyrillic and refuses Japanese.
TEST(LatinModule, WithoutTheModuleATextThatNeedsItIsRefusedSayingWhy) {
  testing::CatalogueDir dir;
  fs::copy_file(testing::util_path(), "kvtrack-util");
  testing::write_file(
      "rows.csv",
      testing::csv_header() +
          testing::csv_row({{"TAPENUM", "1"}, {"NAME", "Motörhead"}, {"ALBUM", "Ace"}}) +
          testing::csv_row({{"TAPENUM", "2"}, {"NAME", "Кино"}, {"ALBUM", "Группа крови"}}) +
          testing::csv_row({{"TAPENUM", "3"}, {"NAME", "カゼノオト"}, {"ALBUM", "Ace"}}));
  int status = -1;
  std::string out = testing::run_command("./kvtrack-util import rows.csv 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("line 3: NAME cannot be spelled in Latin letters: "), std::string::npos)
      << out;
  EXPECT_NE(out.find(kLatinModuleName), std::string::npos) << out;
  EXPECT_EQ(out.find("line 2"), std::string::npos) << out;

  fs::copy_file(fs::path(KV_BINARY_DIR) / kLatinModuleName, kLatinModuleName);
  out = testing::run_command("./kvtrack-util import rows.csv 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("line 3: NAME: \"Кино\" transliterated as \"KINO\""), std::string::npos)
      << out;
  EXPECT_NE(out.find("line 4: NAME cannot be read in Japanese: "), std::string::npos) << out;
  EXPECT_NE(out.find(kJapaneseModuleName), std::string::npos) << out;
}

}  // namespace
}  // namespace kv::tool
