// The program's own costs, on a catalogue made in a directory of the caller's choosing:
//   listing   a whole album listing of the catalogue written to a file, against the NAMEKEY scan
//             under it
//   terminal  the bytes the terminal console writes to a pipe for one keystroke: a main-menu
//             highlight move, a character typed into a field, the update form shown whole
//   cpu       CPU time per keystroke with the headless console
//   start     time from the start of the program to the main-menu frame, the opening pause
//             (the pass count and the platform's pause, set to 0 here) taken out
//
//   program_bench DIRECTORY ALBUMS REPEATS     prints one tab-separated line per figure and run
//   program_bench --make DIRECTORY ALBUMS      only makes the catalogue (for process_bench)
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/kvtrack.h"
#include "app/program.h"
#include "bench/measure.h"
#include "data/declarations.h"
#include "engine/keyed_file.h"
#include "listings/album_listing.h"
#include "platform/headless_console.h"
#include "platform/key_script.h"
#include "platform/keys.h"
#include "platform/terminal_console.h"
#include "tests/support/error_doubles.h"

namespace kvbench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void make_catalogue(const std::string& dir, int albums) {
  kv::testing::ExitingFatalStop stop;
  kv::testing::RetryingDeviceErrors retry;
  fs::create_directories(dir);
  kv::KeyedFile::create(kv::system_file_io(), retry, dir, kv::album_file_declaration());
  kv::KeyedFile::create(kv::system_file_io(), retry, dir, kv::control_file_declaration());
  kv::Catalogue c(kv::system_file_io(), dir, stop, retry);
  c.control.LASTTAPE = static_cast<int16_t>(albums < 32767 ? albums : 32767);
  c.ADD(kv::DataFileId::kControl);
  std::mt19937 rng(1);
  const int first = albums > 32767 ? -32768 : 1;
  for (int i = 0; i < albums; ++i) {
    c.album = kv::AlbumRecord{};
    c.album.TAPENUM = static_cast<int16_t>(first + i);
    c.album.NAME.assign("GROUP " + std::to_string(rng() % 5000));
    c.album.ALBUM.assign("ALBUM " + std::to_string(rng() % 20));
    c.album.ORDERNUM.assign("CS-" + std::to_string(10000 + rng() % 90000));
    c.album.YEARREL = static_cast<int16_t>(1950 + rng() % 70);
    c.album.REORDER.assign(rng() % 2 ? "Y" : "N");
    if (c.ADD(kv::DataFileId::kAlbum) != 0) std::abort();
  }
  c.close_all();
  std::FILE* help = std::fopen((dir + "/KVTRACK.HLP").c_str(), "w");
  std::fputs("KIVOTRACK HELP FILE\n", help);
  std::fclose(help);
}

void line(const char* figure, int albums, int run, double value, const char* unit) {
  std::printf("%s\t%d\t%d\t%.6f\t%s\n", figure, albums, run, value, unit);
  std::fflush(stdout);
}

// ---- the listing ----

void listing(const std::string& dir, int albums, int run) {
  kv::testing::ExitingFatalStop stop;
  kv::testing::RetryingDeviceErrors retry;
  const std::string out = dir + "/listing.prn";
  kv::Catalogue c(kv::system_file_io(), dir, stop, retry);
  long lines = 0;
  Cost scan = measure("scan", [&] {
    c.SET(kv::KeyId::kNAMEKEY);
    while (!c.EOF_(kv::DataFileId::kAlbum) && c.NEXT(kv::DataFileId::kAlbum) == 0) ++lines;
  });
  fs::remove(out);
  kv::DevicePrinter printer(kv::printer_target(out), retry);
  kv::SystemClock clock;
  Cost list = measure("listing", [&] {
    kv::AlbumListing listing(printer, clock);
    listing.open();
    c.SET(kv::KeyId::kNAMEKEY);
    while (!c.EOF_(kv::DataFileId::kAlbum) && c.NEXT(kv::DataFileId::kAlbum) == 0) {
      listing.printAlbum(c.album);
    }
    listing.close();
  });
  if (lines != albums) std::abort();
  const double bytes = static_cast<double>(fs::file_size(out));
  line("scan_namekey_s", albums, run, scan.seconds, "s");
  line("listing_s", albums, run, list.seconds, "s");
  line("listing_lines_per_s", albums, run, lines / list.seconds, "lines/s");
  line("listing_mb_per_s", albums, run, bytes / 1e6 / list.seconds, "MB/s");
  line("listing_bytes", albums, run, bytes, "bytes");
  line("listing_write_calls", albums, run, static_cast<double>(list.write_calls), "calls");
}

// ---- the terminal ----

// The terminal console writing to a pipe: after each key is read, what was written since the
// key before is taken from the pipe, so each keystroke's bytes are known.
class MeasuringConsole : public kv::TerminalConsole {
 public:
  MeasuringConsole(int in, int out, int drain, kv::TerminalOptions o)
      : kv::TerminalConsole(in, out, o), drain_(drain) {}
  int read_key() override {
    int code = kv::TerminalConsole::read_key();
    bytes_per_key.push_back(take());
    kv::TerminalRenderer fresh(kv::palette::ColourMode::kSixteen);
    fresh.set_size({kv::Display::kRows, kv::Display::kCols});
    whole_frame_bytes.push_back(fresh.frame(display()).size());
    times.push_back(Clock::now());
    return code;
  }
  void opening_pause() override {
    auto start = Clock::now();
    kv::TerminalConsole::opening_pause();
    paused += Clock::now() - start;
  }
  size_t take() {
    char buffer[65536];
    size_t total = 0;
    for (;;) {
      ssize_t n = ::read(drain_, buffer, sizeof buffer);
      if (n <= 0) return total;
      total += static_cast<size_t>(n);
    }
  }
  std::vector<size_t> bytes_per_key;      // [k]: written after key k-1 was taken, before key k
  std::vector<size_t> whole_frame_bytes;  // [k]: the screen as then shown, drawn whole
  std::vector<Clock::time_point> times;
  Clock::duration paused{};

 private:
  int drain_;
};

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    read = fds[0];
    write = fds[1];
    fcntl(write, F_SETPIPE_SZ, 1 << 20);
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// Keys: ten highlight moves on the main menu, the update form, ADD, three digits typed into
// the tape number; then the keyboard ends (which ends the run).
const std::string kDown = "\x1b[B", kHome = "\x1b[H", kEnter = "\r";
constexpr int kMoves = 10;

void terminal(const std::string& dir, int albums, int run) {
  Pipe keys, screen;
  std::string input = kHome;
  for (int i = 0; i < kMoves; ++i) input += kDown;
  input += kHome + kEnter + kEnter + "123";
  if (::write(keys.write, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    std::abort();
  }
  ::close(keys.write);
  keys.write = -1;
  fcntl(screen.read, F_SETFL, O_NONBLOCK);
  kv::TerminalOptions o;
  o.negotiate_keys = false;
  o.catch_signals = false;
  o.opening_pause_ms = 0;
  const auto start = Clock::now();
  fs::current_path(dir);
  MeasuringConsole console(keys.read, screen.write, screen.read, o);
  try {
    kv::Program program(console, kv::system_file_io(), ".");
    kv::KVTRACK(program);
  } catch (const kv::ProgramEnd&) {
  }
  // Keys: 0 Home, 1..10 Down, 11 Home, 12 Enter, 13 Enter, 14..16 digits, then the end.
  const auto& b = console.bytes_per_key;
  if (b.size() < 17) std::abort();
  const double to_menu =
      std::chrono::duration<double>(console.times[0] - start - console.paused).count();
  line("start_to_main_menu_ms", albums, run, to_menu * 1e3, "ms (in process)");
  line("first_frames_bytes", albums, run, static_cast<double>(b[0]), "bytes");
  double moves = 0;
  for (int i = 2; i <= 1 + kMoves; ++i) moves += static_cast<double>(b[i]);
  line("highlight_move_bytes", albums, run, moves / kMoves, "bytes");
  line("show_screen_update_form_bytes", albums, run, static_cast<double>(b[13]), "bytes");
  line("whole_frame_update_form_bytes", albums, run,
       static_cast<double>(console.whole_frame_bytes[13]), "bytes");
  line("whole_frame_main_menu_bytes", albums, run,
       static_cast<double>(console.whole_frame_bytes[0]), "bytes");
  // b[15], b[16]: after the first and the second digit (the third's bytes come with the end).
  const double typed = static_cast<double>(b[15] + b[16]) / 2;
  line("typed_character_bytes", albums, run, typed, "bytes");
}

// ---- CPU per keystroke, headless ----

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double headless_run(const std::string& dir, int moves) {
  std::string script;
  for (int i = 0; i < moves; ++i) script += i % 2 ? "Up " : "Down ";
  script += "\nEnd Enter\n";
  auto steps = kv::parse_key_script(script).value();
  std::FILE* log = std::fopen("/dev/null", "w");
  fs::current_path(dir);
  const double before = cpu_seconds();
  {
    kv::HeadlessConsole console(std::move(steps), log);
    try {
      kv::Program program(console, kv::system_file_io(), ".");
      kv::KVTRACK(program);
    } catch (const kv::ProgramEnd&) {
    }
  }
  const double used = cpu_seconds() - before;
  std::fclose(log);
  return used;
}

void cpu(const std::string& dir, int albums, int run) {
  constexpr int kKeys = 200000;
  const double with = headless_run(dir, kKeys), without = headless_run(dir, 0);
  line("cpu_per_keystroke_headless_us", albums, run, (with - without) / kKeys * 1e6, "us");
}

}  // namespace
}  // namespace kvbench

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make") {
    std::filesystem::remove_all(argv[2]);
    kvbench::make_catalogue(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: program_bench DIRECTORY ALBUMS REPEATS\n");
    return 2;
  }
  const std::string dir = std::filesystem::absolute(argv[1]).string();
  const int albums = std::atoi(argv[2]), repeats = std::atoi(argv[3]);
  std::filesystem::remove_all(dir);
  kvbench::make_catalogue(dir, albums);
  std::printf("figure\talbums\trun\tvalue\tunit\n");
  for (int run = 0; run < repeats; ++run) {
    kvbench::listing(dir, albums, run);
    kvbench::terminal(dir, albums, run);
    kvbench::cpu(dir, albums, run);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
