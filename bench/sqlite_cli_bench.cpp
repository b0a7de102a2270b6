// The programs against the sqlite3 command-line tool, whole processes on the same albums: import
// of a CSV file (and of a file of names that share long prefixes, and of a file of 1,000 albums),
// the entire listing, the export in name order, find (a text a tenth of the albums hold, and one
// none holds) against LIKE with ORDER BY, and the first open of the catalogue with one lookup. Each
// figure is taken in pairs (kvtrack's command, then sqlite3's, one run after the other), so that
// the ratio of each pair sees the same state of the shared machine. Every run's results are checked
// (row counts, contents, order) before its figures are printed: a run that did less work cannot
// show as a fast one.
//
//   sqlite_cli_bench KVTRACK KVTRACK-UTIL SQLITE3 DIRECTORY ALBUMS RUNS [IMPORT-FLOOR]
//   sqlite_cli_bench --files DIRECTORY ALBUMS     (the CSV files alone)
//
// With IMPORT-FLOOR (bench/import_floor), each import pair is followed by the floor of the same
// import, in a fresh catalogue of its own, and by the import from a pipe against the import of
// the file, each through the shell and cat alike (`cat albums.csv | kvtrack-util import -`
// against `cat /dev/null | kvtrack-util import albums.csv`).
//
// One tab-separated line per figure, side, run and metric (wall_ms, peak_rss_kib from wait4,
// wchar, write_bytes and cancelled_write_bytes from /proc/PID/io read before the child is
// reaped); the commands themselves as metric "command". One round before the measured ones warms
// the page cache and is not printed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "sqlite_cli_bench: %s\n", why.c_str());
  std::exit(1);
}

// ---- the albums and their CSV file ----

struct Album {
  int tape = 0;
  std::string name, album, ordernum;
  int year = 0;
  std::string reorder;
};

// Words for the names: 50 x 50 x 2 = 5,000 groups, 30 x 30 album names, all in capitals (the
// import stores names in capitals, so both sides hold the same text).
const char* const kFirst[] = {
    "AMBER",  "BLUE",    "CRIMSON", "DUSTY",    "ECHO",    "FALLEN", "GOLDEN",  "HOLLOW",  "IRON",
    "JADE",   "KINGS",   "LONELY",  "MIDNIGHT", "NORTH",   "OPAL",   "PAPER",   "QUIET",   "RED",
    "SILVER", "THUNDER", "ULTRA",   "VELVET",   "WILD",    "YELLOW", "ZERO",    "ASH",     "BRASS",
    "COPPER", "DELTA",   "EMBER",   "FROST",    "GRANITE", "HARBOR", "IVORY",   "JUNIPER", "KNIGHT",
    "LUNAR",  "MARBLE",  "NEON",    "ORCHID",   "PRAIRIE", "RAVEN",  "SCARLET", "TIMBER",  "UNION",
    "VIOLET", "WINTER",  "CEDAR",   "STONE",    "MERCURY"};
const char* const kSecond[] = {
    "HIGHWAY",  "LANTERN",   "RIVER",    "VALLEY",    "CIRCUS",  "MACHINE", "GARDEN",   "ENGINE",
    "CROWN",    "HARVEST",   "MOUNTAIN", "ORCHESTRA", "PARADE",  "QUARTET", "RAILWAY",  "SIGNAL",
    "TEMPLE",   "UNDERTOW",  "VOYAGE",   "WANDERERS", "ANCHORS", "BRIDGES", "CANYON",   "DRIFTERS",
    "EMPIRE",   "FOUNTAIN",  "GHOSTS",   "HORIZON",   "ISLANDS", "JUKEBOX", "KEEPERS",  "LIGHTS",
    "MIRRORS",  "NOMADS",    "OUTLAWS",  "PILOTS",    "QUARRY",  "ROCKETS", "SAILORS",  "TIGERS",
    "UMBRELLA", "VAGABONDS", "WOLVES",   "ARROWS",    "BELLS",   "COMETS",  "DREAMERS", "FLAMES",
    "GIANTS",   "HEARTS"};
const char* const kGroupSuffix[] = {"", " BAND"};
const char* const kAlbumWord[] = {
    "SUMMER", "RAIN",  "STATIC", "OPEN",  "ROAD", "FIELDS", "HOUSE",  "NIGHT", "MORNING", "SONGS",
    "LIVE",   "AT",    "THE",    "EDGE",  "OF",   "TOWN",   "BROKEN", "GLASS", "SECOND",  "CHANCE",
    "LAST",   "DANCE", "FIRST",  "LIGHT", "SLOW", "FIRE",   "COLD",   "WATER", "LONG",    "WAY"};
const char* const kOrderPrefix[] = {"CS-", "LP-", "CD-", "RC-"};
const char* const kReorder[] = {"Y", "N", ""};

template <typename T, size_t N>
const char* pick(const T (&words)[N], uint32_t r) {
  return words[r % N];
}

// The same albums every time (mt19937's sequence is fixed by the standard; the shuffle and the
// picks are done here, not by library distributions, which differ between libraries).
std::vector<Album> make_albums(int count) {
  std::mt19937 rng(20240611);
  std::vector<int> tapes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) tapes[static_cast<size_t>(i)] = i + 1;
  for (size_t i = tapes.size() - 1; i > 0; --i) std::swap(tapes[i], tapes[rng() % (i + 1)]);
  std::vector<Album> albums;
  for (int tape : tapes) {
    // Each draw in a declarator of its own, which are worked out in order; the operands of one
    // expression are not, and two compilers made two files from the same seed.
    const uint32_t group = rng() % 5000, first_word = rng(), second_word = rng();
    const uint32_t prefix = rng(), number = rng() % 90000, year = rng() % 75, reorder = rng();
    Album a;
    a.tape = tape;
    a.name = std::string(pick(kFirst, group)) + " " + pick(kSecond, group / 50) +
             pick(kGroupSuffix, group / 2500);
    a.album = std::string(pick(kAlbumWord, first_word)) + " " + pick(kAlbumWord, second_word);
    a.ordernum = std::string(pick(kOrderPrefix, prefix)) + std::to_string(10000 + number);
    a.year = 1950 + static_cast<int>(year);
    a.reorder = pick(kReorder, reorder);
    albums.push_back(a);
  }
  return albums;
}

// Names that share long prefixes, the hard case for sorting the name key: 400 groups "GROUP
// 0001" to "GROUP 0400", albums "ALBUM 01234" or, one in eight, "GREATEST HITS".
std::vector<Album> make_prefix_albums(int count) {
  std::vector<Album> albums = make_albums(count);
  std::mt19937 rng(20240612);
  char text[32];
  for (Album& a : albums) {
    const uint32_t group = rng() % 400, album = rng() % 100000, hits = rng() % 8;
    std::snprintf(text, sizeof text, "GROUP %04u", group + 1);
    a.name = text;
    std::snprintf(text, sizeof text, "ALBUM %05u", album);
    a.album = hits == 0 ? "GREATEST HITS" : text;
  }
  return albums;
}

std::string csv_row(const Album& a) {
  return std::to_string(a.tape) + "," + a.name + "," + a.album + "," + a.ordernum + "," +
         std::to_string(a.year) + "," + a.reorder;
}

void write_csv(const std::string& path, const std::vector<Album>& albums) {
  std::ofstream out(path, std::ios::binary);
  out << "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\n";
  for (const Album& a : albums) out << csv_row(a) << "\n";
  if (!out) fail("cannot write " + path);
}

// ---- one child process ----
//
// wait4's ru_maxrss counts what the forked copy held before its exec as well (the kernel keeps
// the old image's high-water mark across exec), so a child forked from this harness, with every
// album and file text in memory, would show the harness's size. Each command is therefore started
// by a fresh image of this program (`--spawn`), which holds next to nothing when it forks; the
// same runner starts /bin/true once a round to show what is left of that floor.

using Env = std::vector<std::pair<std::string, std::string>>;

struct Command {
  std::vector<std::string> argv;
  std::string cwd;
  std::string out = "/dev/null";  // standard output
  std::string err = "/dev/null";  // standard error
  Env env;
};

struct Outcome {
  double wall_ms = 0;
  long peak_rss_kib = 0;
  unsigned long long wchar = 0, write_bytes = 0, cancelled_write_bytes = 0;
  int status = 0;
};

[[noreturn]] void exec_child(const Command& c) {
  int in = open("/dev/null", O_RDONLY);
  int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
    _exit(126);
  }
  if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// The counters of /proc/PID/io of a child that has ended but is not yet reaped.
bool read_io(pid_t pid, Outcome& o) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  unsigned long long value = 0;
  bool seen = false;
  while (in >> name >> value) {
    if (name == "wchar:") o.wchar = value, seen = true;
    if (name == "write_bytes:") o.write_bytes = value;
    if (name == "cancelled_write_bytes:") o.cancelled_write_bytes = value;
  }
  return seen;
}

// Runs the command to its end; its wall time runs from before the fork to the child's exit.
Outcome run_here(const Command& c) {
  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) exec_child(c);
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) fail("waitid failed");
  const auto stop = std::chrono::steady_clock::now();
  o.wall_ms = std::chrono::duration<double, std::milli>(stop - start).count();
  if (!read_io(pid, o)) fail("cannot read /proc/" + std::to_string(pid) + "/io");
  rusage usage{};
  if (wait4(pid, &o.status, 0, &usage) != pid) fail("wait4 failed");
  o.peak_rss_kib = usage.ru_maxrss;
  return o;
}

//   --spawn RESULT DIRECTORY OUT ERR [NAME=VALUE ...] -- PROGRAM ARGUMENTS...
int spawn_main(int argc, char** argv) {
  if (argc < 8) return 2;
  Command c;
  c.cwd = argv[3];
  c.out = argv[4];
  c.err = argv[5];
  int i = 6;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    const std::string setting = argv[i];
    const size_t eq = setting.find('=');
    c.env.emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
  }
  c.argv.assign(argv + i + 1, argv + argc);
  if (c.argv.empty()) return 2;
  const Outcome o = run_here(c);
  std::FILE* result = std::fopen(argv[2], "w");
  if (!result) return 1;
  std::fprintf(result, "%.6f %ld %llu %llu %llu %d\n", o.wall_ms, o.peak_rss_kib, o.wchar,
               o.write_bytes, o.cancelled_write_bytes, o.status);
  return std::fclose(result) == 0 ? 0 : 1;
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string self;    // this program, for --spawn
std::string result;  // where the runner leaves its figures

// The command started by the runner; a status other than 0 stops the bench with its errors.
Outcome run(std::vector<std::string> argv, const std::string& cwd,
            const std::string& out = "/dev/null", const std::string& err = "/dev/null",
            const Env& env = {}, int status = 0) {
  // Last round's output goes first, so that its dirty pages are not cancelled on this command's
  // account (cancelled_write_bytes) when the command's own open truncates it.
  for (const std::string& file : {out, err}) {
    if (file != "/dev/null") fs::remove(file);
  }
  std::vector<std::string> runner{self, "--spawn", result, cwd, out, err};
  for (const auto& [name, value] : env) runner.push_back(name + "=" + value);
  runner.push_back("--");
  runner.insert(runner.end(), argv.begin(), argv.end());
  Command c;
  c.argv = runner;
  const Outcome started = run_here(c);
  if (!WIFEXITED(started.status) || WEXITSTATUS(started.status) != 0) fail("the runner failed");
  Outcome o;
  std::istringstream in(text_of(result));
  if (!(in >> o.wall_ms >> o.peak_rss_kib >> o.wchar >> o.write_bytes >> o.cancelled_write_bytes >>
        o.status)) {
    fail("the runner left no figures");
  }
  if (!WIFEXITED(o.status) || WEXITSTATUS(o.status) != status) {
    fail(argv[0] + " ended with status " + std::to_string(o.status) + "\n" + text_of(err));
  }
  return o;
}

// ---- checks of what the commands left ----

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char ch : line) {
    if (ch == ',') {
      fields.emplace_back();
    } else if (ch != '"') {  // the albums hold no quote: a quote is CSV's own ("" for empty)
      fields.back() += ch;
    }
  }
  return fields;
}

// Who wrote an export: the catalogue's has a header, and an album the CSV file gave no reorder
// mark holds the N that import gives it; the database's is the table's rows as they were read.
enum class Exporter { kCatalogue, kDatabase };

// The row of an album as `by` exports it.
std::string exported_row(const Album& a, Exporter by) {
  if (by == Exporter::kDatabase || !a.reorder.empty()) return csv_row(a);
  Album stored = a;
  stored.reorder = "N";
  return csv_row(stored);
}

// An export (either side's) holds exactly the albums of the CSV file, by name and album name when
// `name_order`.
void check_export(const std::string& path, Exporter by, bool name_order,
                  const std::vector<Album>& albums) {
  std::vector<std::string> lines = lines_of(text_of(path));
  if (by == Exporter::kCatalogue) {
    if (lines.empty() || lines.front() != "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER") {
      fail(path + ": no CSV header");
    }
    lines.erase(lines.begin());
  }
  std::vector<std::string> got, want;
  std::pair<std::string, std::string> before;
  for (const std::string& line : lines) {
    std::vector<std::string> f = fields_of(line);
    if (f.size() != 6) fail(path + ": not six fields: " + line);
    std::pair<std::string, std::string> key{f[1], f[2]};
    if (name_order && key < before) fail(path + ": out of name order at " + line);
    before = key;
    got.push_back(f[0] + "," + f[1] + "," + f[2] + "," + f[3] + "," + f[4] + "," + f[5]);
  }
  for (const Album& a : albums) want.push_back(exported_row(a, by));
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  if (got != want) {
    fail(path + ": " + std::to_string(got.size()) + " rows, not the " +
         std::to_string(want.size()) + " albums imported");
  }
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The printed listing: every line ends LF CR CR except the first lines of a page header; each
// page has two more (the column underline and the footer) besides its album lines.
void check_listing(const std::string& path, size_t albums) {
  const std::string text = text_of(path);
  const size_t pages = count_of(text, "ALBUM LISTING");
  const size_t lines = count_of(text, "\n\r\r");
  if (pages == 0 || lines < 2 * pages || lines - 2 * pages != albums) {
    fail(path + ": " + std::to_string(lines) + " lines on " + std::to_string(pages) +
         " pages, not " + std::to_string(albums) + " album lines");
  }
}

void check_line_count(const std::string& path, size_t want) {
  const size_t got = lines_of(text_of(path)).size();
  if (got != want) {
    fail(path + ": " + std::to_string(got) + " lines, not " + std::to_string(want));
  }
}

void check_contains(const std::string& path, const std::vector<std::string>& texts) {
  const std::string text = text_of(path);
  for (const std::string& t : texts) {
    if (text.find(t) == std::string::npos) fail(path + " does not show " + t);
  }
}

uint64_t file_bytes(const fs::path& dir, const std::vector<std::string>& names) {
  uint64_t total = 0;
  for (const std::string& n : names) {
    if (fs::exists(dir / n)) total += fs::file_size(dir / n);
  }
  return total;
}

// ---- the figures ----

// A file imported in a pair of its own, besides the albums the other figures read.
struct ImportFile {
  const char* figure;
  std::string csv;
  std::vector<Album> albums;
};

struct Setup {
  std::string kvtrack, util, sqlite3, floor, dir;
  std::string csv, kv_dir, db;
  std::vector<Album> albums;
  const Album* looked_up = nullptr;
  std::vector<ImportFile> other_imports;
};

// find's texts: one that about a tenth of the albums hold in their group or album name (the
// album word NIGHT, the group words MIDNIGHT and KNIGHT), and one that none holds.
const char* const kFindText = "NIGHT";
const char* const kFindNothing = "QQXJ";

const char* const kSchema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE albums(tapenum INTEGER PRIMARY KEY, name TEXT, album TEXT, ordernum TEXT, "
    "yearrel INTEGER, reorder TEXT);"
    "CREATE INDEX albums_name ON albums(name, album);";
const char* const kListingSelect =
    "SELECT printf('%2d      %-30s %-30s %-12s     %4d          %s', tapenum, name, album, "
    "ordernum, yearrel, reorder) FROM albums ORDER BY name, album";
const char* const kExportSelect = "SELECT * FROM albums ORDER BY name, album";
const char* const kListingKeys = "Home Down Enter End Enter";  // PRINT ENTIRE ALBUM LIST, EXIT

// sqlite3's find: LIKE is blind to case in ASCII, as find is.
// The same search as find's: the group name, the album name and the order number.
std::string find_select(const std::string& text) {
  return "SELECT * FROM albums WHERE name LIKE '%" + text + "%' OR album LIKE '%" + text +
         "%' OR ordernum LIKE '%" + text + "%' ORDER BY name, album";
}

std::string lookup_keys(int tape, bool snap) {
  // ENTER/UPDATE ALBUM FILE, MODIFY, the tape number, Enter (the album is looked up by
  // TAPEKEY); then Ctrl-Esc's fallback F10 to the main menu and EXIT TO DOS.
  return "Home Enter M Enter \"" + std::to_string(tape) + "\" Enter " + (snap ? "snap " : "") +
         "F10 End Enter";
}

std::string lookup_select(int tape) {
  return "SELECT * FROM albums WHERE tapenum=" + std::to_string(tape);
}

void emit(const char* figure, const char* side, int run, const Outcome& o) {
  std::printf("%s\t%s\t%d\twall_ms\t%.3f\n", figure, side, run, o.wall_ms);
  std::printf("%s\t%s\t%d\tpeak_rss_kib\t%ld\n", figure, side, run, o.peak_rss_kib);
  std::printf("%s\t%s\t%d\twchar\t%llu\n", figure, side, run, o.wchar);
  std::printf("%s\t%s\t%d\twrite_bytes\t%llu\n", figure, side, run, o.write_bytes);
  std::printf("%s\t%s\t%d\tcancelled_write_bytes\t%llu\n", figure, side, run,
              o.cancelled_write_bytes);
}

void emit_value(const char* figure, const char* side, int run, const char* metric, double v) {
  std::printf("%s\t%s\t%d\t%s\t%.0f\n", figure, side, run, metric, v);
}

void emit_commands(const Setup& s) {
  const std::string lines[][3] = {
      {"import", "kv", "kvtrack-util import albums.csv  (in a fresh kvtrack-util init catalogue)"},
      {"import", "sqlite",
       "sqlite3 albums.db 'PRAGMA journal_mode=WAL' 'PRAGMA synchronous=FULL' "
       "'.import --csv --skip 1 albums.csv albums'  (on a fresh database "
       "holding the table and the index)"},
      {"listing", "kv",
       std::string("KVTRACK_PRINTER=listing.prn kvtrack --script KEYS --screen-log /dev/null  "
                   "(KEYS: ") +
           kListingKeys + ")"},
      {"listing", "sqlite",
       std::string("sqlite3 albums.db \"") + kListingSelect + "\" >listing.txt"},
      {"export", "kv", "kvtrack-util export --order name >export.csv"},
      {"export", "sqlite",
       std::string("sqlite3 -csv albums.db \"") + kExportSelect + "\" >export.csv"},
      {"lookup", "kv",
       "kvtrack --script KEYS --screen-log /dev/null  (KEYS: " +
           lookup_keys(s.looked_up->tape, false) + ")"},
      {"lookup", "sqlite", "sqlite3 albums.db \"" + lookup_select(s.looked_up->tape) + "\""},
      {"find", "kv", std::string("kvtrack-util find ") + kFindText + " >found.txt"},
      {"find", "sqlite", "sqlite3 albums.db \"" + find_select(kFindText) + "\" >found.txt"},
      {"find_none", "kv", std::string("kvtrack-util find ") + kFindNothing + "  (status 1)"},
      {"find_none", "sqlite", "sqlite3 albums.db \"" + find_select(kFindNothing) + "\""},
      {"import_prefix", "kv",
       "kvtrack-util import prefix.csv  (400 groups GROUP 0001..., albums ALBUM 01234 or "
       "GREATEST HITS)"},
      {"import_prefix", "sqlite", "as the import, of prefix.csv"},
      {"import_small", "kv", "kvtrack-util import small.csv  (1,000 albums)"},
      {"import_small", "sqlite", "as the import, of small.csv"},
      {"floor", "true", "/bin/true  (started as every command is)"},
      {"import", "floor",
       "import_floor albums.csv SHAPE  (bench/import_floor.cpp, in a fresh kvtrack-util init "
       "catalogue; SHAPE: the catalogue kvtrack-util import made)"},
      {"pipe", "kv", "sh -c 'cat albums.csv | kvtrack-util import -'"},
      {"pipe", "file", "sh -c 'cat /dev/null | kvtrack-util import albums.csv'"},
  };
  for (const auto& l : lines) {
    std::printf("%s\t%s\t-\tcommand\t%s\n", l[0].c_str(), l[1].c_str(), l[2].c_str());
  }
}

Outcome fresh_catalogue(const Setup& s, const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  return run({s.util, "init"}, dir);
}

Outcome fresh_catalogue(const Setup& s) {
  return fresh_catalogue(s, s.kv_dir);
}

void fresh_database(const Setup& s) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(s.db + suffix);
  run({s.sqlite3, s.db, kSchema}, s.dir);
}

void import_pair(const Setup& s, int round, bool print) {
  const Outcome made = fresh_catalogue(s);
  fresh_database(s);
  const std::string err = s.dir + "/import.err";
  Outcome kv = run({s.util, "import", s.csv}, s.kv_dir, "/dev/null", err);
  Outcome sq = run({s.sqlite3, s.db, "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                    ".import --csv --skip 1 " + s.csv + " albums"},
                   s.dir, "/dev/null", err);
  // Both hold every album: the catalogue through its check and its export, the database by count.
  const Outcome checked = run({s.util, "check"}, s.kv_dir, "/dev/null", err);
  const std::string count = s.dir + "/count.txt";
  run({s.sqlite3, s.db, "SELECT count(*) FROM albums"}, s.dir, count, err);
  if (std::stoul(text_of(count)) != s.albums.size()) fail("sqlite3 imported " + text_of(count));
  const std::string exported = s.dir + "/import-check.csv";
  const Outcome in_record_order =
      run({s.util, "export", "--order", "record"}, s.kv_dir, exported, err);
  check_export(exported, Exporter::kCatalogue, false, s.albums);
  const Outcome version = run({s.util, "--version"}, s.kv_dir, "/dev/null", err);
  // repair of a whole catalogue writes its key files anew, the same entries: the figures after
  // it read the same albums.
  const Outcome repaired = run({s.util, "repair"}, s.kv_dir, "/dev/null", err);
  run({s.util, "check"}, s.kv_dir, "/dev/null", err);
  if (!print) return;
  emit("init", "kv", round, made);
  emit("check", "kv", round, checked);
  emit("repair", "kv", round, repaired);
  emit("export_record", "kv", round, in_record_order);
  emit("version", "kv", round, version);
  emit("import", "kv", round, kv);
  emit("import", "sqlite", round, sq);
  emit_value("import", "kv", round, "final_files_bytes",
             static_cast<double>(file_bytes(
                 s.kv_dir, {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"})));
  emit_value("import", "sqlite", round, "final_files_bytes",
             static_cast<double>(file_bytes(s.dir, {"albums.db", "albums.db-wal"})));
}

// Another file's import, in a pair of its own (a fresh catalogue, a fresh database); both hold
// every album. Run before the import of the albums the other figures read.
void other_import_pair(const Setup& s, const ImportFile& file, int round, bool print) {
  fresh_catalogue(s);
  fresh_database(s);
  const std::string err = s.dir + "/import.err", exported = s.dir + "/import-check.csv";
  Outcome kv = run({s.util, "import", file.csv}, s.kv_dir, "/dev/null", err);
  Outcome sq = run({s.sqlite3, s.db, "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                    ".import --csv --skip 1 " + file.csv + " albums"},
                   s.dir, "/dev/null", err);
  run({s.util, "export", "--order", "name"}, s.kv_dir, exported, err);
  check_export(exported, Exporter::kCatalogue, true, file.albums);
  const std::string count = s.dir + "/count.txt";
  run({s.sqlite3, s.db, "SELECT count(*) FROM albums"}, s.dir, count, err);
  if (std::stoul(text_of(count)) != file.albums.size()) fail("sqlite3 imported " + text_of(count));
  if (!print) return;
  emit(file.figure, "kv", round, kv);
  emit(file.figure, "sqlite", round, sq);
}

size_t albums_holding(const std::vector<Album>& albums, const std::string& text) {
  return static_cast<size_t>(std::count_if(albums.begin(), albums.end(), [&](const Album& a) {
    return a.name.find(text) != std::string::npos || a.album.find(text) != std::string::npos;
  }));
}

// find against LIKE with ORDER BY: the same albums (find's table has a heading line; its rows
// and sqlite3's begin with the tape number; the order of albums of one name and album name is
// the order added in the catalogue, of the tape number in the database).
void find_pair(const Setup& s, const char* figure, const std::string& text, int round, bool print) {
  const std::string kv_out = s.dir + "/found-kv.txt", sq_out = s.dir + "/found-sqlite.txt";
  const std::string err = s.dir + "/find.err";
  const size_t holding = albums_holding(s.albums, text);
  Outcome kv = run({s.util, "find", text}, s.kv_dir, kv_out, err, {}, holding == 0 ? 1 : 0);
  Outcome sq = run({s.sqlite3, s.db, find_select(text)}, s.dir, sq_out, err);
  std::vector<std::string> kv_lines = lines_of(text_of(kv_out));
  const std::vector<std::string> sq_lines = lines_of(text_of(sq_out));
  if (!kv_lines.empty()) kv_lines.erase(kv_lines.begin());
  std::vector<long> kv_tapes, sq_tapes;
  for (const std::string& line : kv_lines) kv_tapes.push_back(std::stol(line));
  for (const std::string& line : sq_lines) sq_tapes.push_back(std::stol(line));
  std::sort(kv_tapes.begin(), kv_tapes.end());
  std::sort(sq_tapes.begin(), sq_tapes.end());
  if (kv_tapes.size() != holding || kv_tapes != sq_tapes) {
    fail("find " + text + ": " + std::to_string(kv_tapes.size()) + " and " +
         std::to_string(sq_tapes.size()) + " albums found, not the same " +
         std::to_string(holding));
  }
  if (!print) return;
  emit(figure, "kv", round, kv);
  emit(figure, "sqlite", round, sq);
  emit_value(figure, "kv", round, "albums_found", static_cast<double>(holding));
}

// The floor of the same import, in a catalogue of its own, right after kvtrack-util's: it must
// leave files of the same sizes.
void floor_import(const Setup& s, int round, bool print) {
  const std::string dir = s.dir + "/floor", err = s.dir + "/floor.err";
  fresh_catalogue(s, dir);
  Outcome floor = run({s.floor, s.csv, s.kv_dir}, dir, "/dev/null", err);
  const std::vector<std::string> files = {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02",
                                          "CONTROL.DAT"};
  for (const std::string& f : files) {
    if (fs::file_size(dir + "/" + f) != fs::file_size(s.kv_dir + "/" + f)) {
      fail("the floor's " + f + " is not as long as kvtrack-util's");
    }
  }
  if (print) emit("import", "floor", round, floor);
}

// The import from a pipe against the import of the file, both through the shell and cat, each
// into a fresh catalogue; both hold every album.
void pipe_pair(const Setup& s, int round, bool print) {
  const std::string err = s.dir + "/pipe.err", exported = s.dir + "/pipe-check.csv";
  Outcome sides[2];
  const std::string commands[2] = {"cat '" + s.csv + "' | '" + s.util + "' import -",
                                   "cat /dev/null | '" + s.util + "' import '" + s.csv + "'"};
  for (int side = 0; side < 2; ++side) {
    fresh_catalogue(s);
    sides[side] = run({"/bin/sh", "-c", commands[side]}, s.kv_dir, "/dev/null", err);
    run({s.util, "export", "--order", "record"}, s.kv_dir, exported, err);
    check_export(exported, Exporter::kCatalogue, false, s.albums);
  }
  if (!print) return;
  emit("pipe", "kv", round, sides[0]);
  emit("pipe", "file", round, sides[1]);
}

void listing_pair(const Setup& s, int round, bool print) {
  const std::string kv_out = s.dir + "/listing.prn", sq_out = s.dir + "/listing.txt";
  const std::string keys = s.dir + "/listing-keys.txt", err = s.dir + "/listing.err";
  std::ofstream(keys) << kListingKeys << "\n";
  fs::remove(kv_out);  // the printer appends
  Outcome kv = run({s.kvtrack, "--script", keys, "--screen-log", "/dev/null"}, s.kv_dir,
                   "/dev/null", err, {{"KVTRACK_PRINTER", kv_out}});
  Outcome sq = run({s.sqlite3, s.db, kListingSelect}, s.dir, sq_out, err);
  check_listing(kv_out, s.albums.size());
  check_line_count(sq_out, s.albums.size());
  const Outcome previewed = run({s.util, "preview", kv_out, "--text"}, s.kv_dir, "/dev/null", err);
  if (!print) return;
  emit("preview_text", "kv", round, previewed);
  emit("listing", "kv", round, kv);
  emit("listing", "sqlite", round, sq);
  emit_value("listing", "kv", round, "output_bytes", static_cast<double>(fs::file_size(kv_out)));
  emit_value("listing", "sqlite", round, "output_bytes",
             static_cast<double>(fs::file_size(sq_out)));
}

void export_pair(const Setup& s, int round, bool print) {
  const std::string kv_out = s.dir + "/export-kv.csv", sq_out = s.dir + "/export-sqlite.csv";
  const std::string err = s.dir + "/export.err";
  Outcome kv = run({s.util, "export", "--order", "name"}, s.kv_dir, kv_out, err);
  Outcome sq = run({s.sqlite3, "-csv", s.db, kExportSelect}, s.dir, sq_out, err);
  check_export(kv_out, Exporter::kCatalogue, true, s.albums);
  check_export(sq_out, Exporter::kDatabase, true, s.albums);
  if (!print) return;
  emit("export", "kv", round, kv);
  emit("export", "sqlite", round, sq);
}

// The first open of the catalogue with one lookup by tape number; the same keys with a snap after
// the lookup, untimed, show that the album was found.
void lookup_pair(const Setup& s, int round, bool print) {
  const Album& a = *s.looked_up;
  const std::string keys = s.dir + "/lookup-keys.txt", err = s.dir + "/lookup.err";
  const std::string sq_out = s.dir + "/lookup.txt", snap_keys = s.dir + "/lookup-snap-keys.txt";
  const std::string snap = s.dir + "/lookup-screen.txt";
  std::ofstream(keys) << lookup_keys(a.tape, false) << "\n";
  std::ofstream(snap_keys) << lookup_keys(a.tape, true) << "\n";
  Outcome kv =
      run({s.kvtrack, "--script", keys, "--screen-log", "/dev/null"}, s.kv_dir, "/dev/null", err);
  Outcome sq = run({s.sqlite3, s.db, lookup_select(a.tape)}, s.dir, sq_out, err);
  run({s.kvtrack, "--script", snap_keys, "--screen-log", snap}, s.kv_dir, "/dev/null", err);
  check_contains(snap, {"MODIFY MODE", a.name, a.album, a.ordernum});
  check_contains(sq_out, {a.name + "|" + a.album + "|" + a.ordernum});
  if (!print) return;
  emit("lookup", "kv", round, kv);
  emit("lookup", "sqlite", round, sq);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--spawn") return spawn_main(argc, argv);
  // --files DIRECTORY ALBUMS: the CSV files alone (albums.csv, prefix.csv, small.csv), to run a
  // figure's commands by hand.
  if (argc == 4 && std::string(argv[1]) == "--files") {
    const std::string dir = argv[2];
    write_csv(dir + "/albums.csv", make_albums(std::atoi(argv[3])));
    write_csv(dir + "/prefix.csv", make_prefix_albums(std::atoi(argv[3])));
    write_csv(dir + "/small.csv", make_albums(1000));
    return 0;
  }
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr,
                 "usage: sqlite_cli_bench KVTRACK KVTRACK-UTIL SQLITE3 DIRECTORY ALBUMS RUNS "
                 "[IMPORT-FLOOR]\n");
    return 2;
  }
  Setup s;
  s.kvtrack = fs::absolute(argv[1]).string();
  s.util = fs::absolute(argv[2]).string();
  s.sqlite3 = fs::absolute(argv[3]).string();
  s.dir = fs::absolute(argv[4]).string();
  if (argc == 8) s.floor = fs::absolute(argv[7]).string();
  const int count = std::atoi(argv[5]), runs = std::atoi(argv[6]);
  if (count < 1 || count > 32767 || runs < 1) {
    std::fprintf(stderr, "sqlite_cli_bench: ALBUMS is 1 to 32767, RUNS at least 1\n");
    return 2;
  }
  fs::remove_all(s.dir);
  fs::create_directories(s.dir);
  self = fs::read_symlink("/proc/self/exe").string();
  result = s.dir + "/runner-figures.txt";
  s.csv = s.dir + "/albums.csv";
  s.kv_dir = s.dir + "/catalogue";
  s.db = s.dir + "/albums.db";
  s.albums = make_albums(count);
  s.looked_up = &s.albums[s.albums.size() / 2];
  write_csv(s.csv, s.albums);
  s.other_imports.push_back({"import_prefix", s.dir + "/prefix.csv", make_prefix_albums(count)});
  s.other_imports.push_back({"import_small", s.dir + "/small.csv", make_albums(1000)});
  for (const ImportFile& file : s.other_imports) write_csv(file.csv, file.albums);
  std::printf("figure\tside\trun\tmetric\tvalue\n");
  emit_commands(s);
  emit_value("albums", "-", 0, "count", count);
  // Round -1 warms the page cache (the programs, the libraries, the CSV file) and is not shown.
  for (int round = -1; round < runs; ++round) {
    const bool print = round >= 0;
    for (const ImportFile& file : s.other_imports) other_import_pair(s, file, round, print);
    import_pair(s, round, print);
    if (!s.floor.empty()) {
      floor_import(s, round, print);
      pipe_pair(s, round, print);
    }
    listing_pair(s, round, print);
    export_pair(s, round, print);
    lookup_pair(s, round, print);
    find_pair(s, "find", kFindText, round, print);
    find_pair(s, "find_none", kFindNothing, round, print);
    const Outcome floor = run({"/bin/true"}, s.dir);
    if (print) emit("floor", "true", round, floor);
    std::fflush(stdout);
  }
  fs::remove_all(s.dir);
  return 0;
}
