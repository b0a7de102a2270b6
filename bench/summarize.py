#!/usr/bin/env python3
"""Prints the one table of bench/run.sh from the raw figures in a results directory: medians of
the runs; operations per second for the keyed file manager and SQLite with their ratio; system
calls (strace), bytes written (/proc/self/io wchar) and peak RSS per phase; file sizes; the
listing, terminal and start figures, each against its goal."""
import csv
import statistics
import sys
from collections import defaultdict
from pathlib import Path

out = Path(sys.argv[1])


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


PHASES = [
    ("bulk_add", "bulk ADD (both keys)", "sqlite"),
    ("bulk_add_one_txn", "bulk ADD vs SQLite in one transaction", "sqlite"),
    ("scan_namekey", "NAMEKEY scan (SET, EOF, NEXT)", "sqlite"),
    ("get_tapekey", "random GET by TAPEKEY", "sqlite"),
    ("put_moving_namekey", "PUT moving the NAMEKEY entry", "sqlite"),
    ("delete", "DELETE", "sqlite"),
    ("rebuild_keys", "key rebuild (both keys)", "sqlite"),
    ("open", "open of the full catalogue", "sqlite"),
]


def storage(size):
    samples = defaultdict(list)
    last = {}
    for r in rows(out / f"storage-{size}.tsv"):
        key = (r["phase"], r["engine"])
        samples[key].append(r)
        last[key] = r
    calls = {}
    path = out / f"syscalls-{size}.tsv"
    if path.exists():
        for line in path.read_text().split("\n"):
            if line.strip():
                phase, engine, _, n = line.split("\t")
                calls[(phase, engine)] = int(n)

    def med(key, field):
        return statistics.median(float(r[field]) for r in samples[key])

    def figures(phase, engine):
        key = (phase, engine)
        ops = float(last[key]["ops"])
        seconds = med(key, "seconds")
        return {
            "ops_s": ops / seconds,
            "us": seconds / ops * 1e6,
            "calls": calls.get(key, float("nan")) / ops,
            "rw": (med(key, "read_calls") + med(key, "write_calls")) / ops,
            "bytes": med(key, "bytes_written") / ops,
            "rss": med(key, "peak_rss_kib") / 1024,
            "disk": float(last[key]["disk_bytes"]) / 1e6,
            "runs": len(samples[key]),
        }

    print(f"\n## Storage, {size:,} albums (median of {len(samples[('bulk_add', 'kv')])} runs, "
          "interleaved; per operation)")
    print("| operation | manager ops/s | SQLite ops/s | ratio | syscalls (strace) kv / SQLite | "
          "read+write calls kv / SQLite | bytes written kv / SQLite | peak RSS MiB kv / SQLite |")
    print("|---|---|---|---|---|---|---|---|")
    floor = figures("pwrite_floor", "pwrite")
    for phase, name, _ in PHASES:
        kv = figures("bulk_add" if phase == "bulk_add_one_txn" else phase, "kv")
        sq = figures(phase, "sqlite")
        print(f"| {name} | {kv['ops_s']:,.0f} | {sq['ops_s']:,.0f} | "
              f"{kv['ops_s'] / sq['ops_s']:.2f}x | {kv['calls']:.2f} / {sq['calls']:.2f} | "
              f"{kv['rw']:.2f} / {sq['rw']:.2f} | "
              f"{kv['bytes']:,.0f} / {sq['bytes']:,.0f} | {kv['rss']:.1f} / {sq['rss']:.1f} |")
    add = figures("bulk_add", "kv")
    print(f"| floor: one 128-byte pwrite per operation | {floor['ops_s']:,.0f} | | "
          f"ADD is {add['us'] / floor['us']:.1f}x the floor ({add['us']:.2f} us vs "
          f"{floor['us']:.2f} us) | {floor['calls']:.2f} | {floor['rw']:.2f} | "
          f"{floor['bytes']:,.0f} | |")
    kv_disk = figures("bulk_add", "kv")["disk"]
    sq_disk = figures("bulk_add", "sqlite")["disk"]
    print(f"\nfiles after the load: manager {kv_disk:.2f} MB (data file and two key files), "
          f"SQLite {sq_disk:.2f} MB (database and WAL)")


def medians(path, name_field, value_field):
    samples = defaultdict(list)
    for r in rows(path):
        samples[r[name_field]].append(float(r[value_field]))
    return {k: statistics.median(v) for k, v in samples.items()}


def program_header():
    print("\n## Listing of 32,767 albums to a file; terminal; start (medians)")
    print("| figure | value | goal |")
    print("|---|---|---|")


def program():
    p = medians(out / "program.tsv", "figure", "value")
    lines = p["listing_lines_per_s"]
    print(f"| listing: album lines per second | {lines:,.0f} | >= 1,000,000 |")
    print(f"| listing: MB/s | {p['listing_mb_per_s']:.1f} | |")
    print(f"| listing time / NAMEKEY scan under it | {p['listing_s']:.3f} s / "
          f"{p['scan_namekey_s']:.3f} s | listing adds no more than the scan |")
    print(f"| listing: write calls | {p['listing_write_calls']:,.0f} | |")
    print(f"| terminal: main-menu highlight move | {p['highlight_move_bytes']:.1f} bytes | < 150 |")
    print(f"| terminal: character typed into a field | {p['typed_character_bytes']:.1f} bytes "
          "| < 40 |")
    print(f"| terminal: show_screen of the update form over the menu | "
          f"{p['show_screen_update_form_bytes']:,.0f} bytes | < 12 KB |")
    print(f"| terminal: update form drawn whole | {p['whole_frame_update_form_bytes']:,.0f} bytes "
          "| < 12 KB |")
    print(f"| terminal: main menu drawn whole | {p['whole_frame_main_menu_bytes']:,.0f} bytes "
          "| < 12 KB |")
    print(f"| CPU per keystroke, headless | {p['cpu_per_keystroke_headless_us']:.2f} us | |")
    print(f"| start to the main-menu frame, in process, pause taken out | "
          f"{p['start_to_main_menu_ms']:.3f} ms | |")


def process():
    q = {}
    for r in csv.reader(open(out / "process.tsv"), delimiter="\t"):
        q.setdefault(r[0], []).append(float(r[2]))
    q = {k: statistics.median(v) for k, v in q.items()}
    print(f"| kvtrack started, main menu, left (process, 65,536 albums) | "
          f"{q['start_and_exit_wall_ms']:.1f} ms, peak RSS {q['start_and_exit_peak_rss_kib'] / 1024:.1f} MiB "
          "| RSS < 8 MB |")
    if "open_lookup_and_exit_wall_ms" in q:
        print(f"| kvtrack started, the catalogue opened, one album found by TAPEKEY, left "
              f"(process, 65,536 albums) | {q['open_lookup_and_exit_wall_ms']:.1f} ms, peak RSS "
              f"{q['open_lookup_and_exit_peak_rss_kib'] / 1024:.1f} MiB | RSS < 8 MB |")
    print(f"| kvtrack printing all 65,536 albums (process) | "
          f"{q['list_all_and_exit_wall_ms']:.1f} ms, peak RSS "
          f"{q['list_all_and_exit_peak_rss_kib'] / 1024:.1f} MiB | RSS < 8 MB |")


# ---- the programs against the sqlite3 command-line tool (bench/sqlite_cli_bench) ----

# figure, name, goal: kvtrack at least this many times faster (sqlite3's time over kvtrack's)
CLI_PAIRS = [
    ("import", "import of the CSV file", 4.0),
    ("import_prefix", "import, names of shared prefixes (400 groups, ALBUM 01234, GREATEST HITS)",
     3.0),
    ("import_small", "import of 1,000 albums", 1.3),
    ("listing", "the entire listing, to a file", 3.0),
    ("export", "export in name order, to a file", 3.0),
    ("find", "find, a tenth of the albums found, against LIKE with ORDER BY", 2.0),
    ("find_none", "find, no album found, against LIKE with ORDER BY", 1.0),
    ("lookup", "start, first open, one lookup by tape number, leave", 1.5),
]
RSS_GOAL = 7.5 * 2**20
MB = 1_000_000


def verdict(met):
    return "**met**" if met else "**missed**"


def read_cli(path):
    values = defaultdict(dict)  # (figure, side, metric) -> {run: value}
    commands = {}
    for r in rows(path):
        if r["metric"] == "command":
            commands[(r["figure"], r["side"])] = r["value"]
        else:
            values[(r["figure"], r["side"], r["metric"])][int(r["run"])] = float(r["value"])
    return values, commands


def spread(numbers, form):
    """One figure of each repeat: the figure alone, or its smallest and largest."""
    lo, hi = min(numbers), max(numbers)
    return form.format(lo) if form.format(lo) == form.format(hi) else \
        form.format(lo) + " - " + form.format(hi)


def sqlite_cli(paths):
    repeats = [read_cli(p) for p in paths]
    values, commands = repeats[0]

    def med(vals, figure, side, metric):
        return statistics.median(vals[(figure, side, metric)].values())

    albums = int(med(values, "albums", "-", "count"))
    pairs = len(values[("import", "kv", "wall_ms")])
    print(f"\n## kvtrack against the sqlite3 command-line tool, {albums:,} albums "
          f"(whole processes; {len(repeats)} repeat(s) of {pairs} paired runs: kvtrack's "
          f"command, then sqlite3's; each repeat's median, the range over the repeats)")
    print("| figure | kvtrack ms | sqlite3 ms | kvtrack faster by (sqlite3 / kvtrack, pair by "
          "pair): each repeat's median | smallest - largest pair | goal | |")
    print("|---|---|---|---|---|---|---|")
    for figure, name, goal in CLI_PAIRS:
        if (figure, "kv", "wall_ms") not in values:
            continue
        kv_ms, sq_ms, ratio_meds, all_ratios = [], [], [], []
        for vals, _ in repeats:
            kv = vals[(figure, "kv", "wall_ms")]
            sq = vals[(figure, "sqlite", "wall_ms")]
            ratios = [sq[run] / kv[run] for run in sorted(kv)]
            kv_ms.append(statistics.median(kv.values()))
            sq_ms.append(statistics.median(sq.values()))
            ratio_meds.append(statistics.median(ratios))
            all_ratios += ratios
        met = sum(r >= goal for r in ratio_meds)
        result = verdict(True) if met == len(ratio_meds) else (
            verdict(False) if met == 0 else f"**met in {met} of {len(ratio_meds)}**")
        print(f"| {name} | {spread(kv_ms, '{:.1f}')} | {spread(sq_ms, '{:.1f}')} | "
              + ", ".join(f"{r:.2f}x" for r in ratio_meds) +
              f" | {min(all_ratios):.2f}x - {max(all_ratios):.2f}x | >= {goal:g}x | {result} |")
    print("\n| figure | kvtrack | sqlite3 |\n|---|---|---|")
    for figure, name, _ in CLI_PAIRS:
        if (figure, "kv") in commands:
            print(f"| {name} | `{commands[(figure, 'kv')]}` | `{commands[(figure, 'sqlite')]}` |")

    if ("import", "floor", "wall_ms") in values:
        print("\n| figure | kvtrack ms | the other ms | kvtrack / the other, pair by pair: "
              "median (min - max) |")
        print("|---|---|---|---|")
        for figure, side, name in [
                ("import", "floor", "import against its floor (bench/import_floor.cpp)"),
                ("pipe", "file", "`import -` from a pipe against the import of the file")]:
            kv = values[(figure, "kv", "wall_ms")]
            other = values[(figure, side, "wall_ms")]
            ratios = [kv[run] / other[run] for run in sorted(kv)]
            print(f"| {name}: `{commands[(figure, 'kv')]}` / `{commands[(figure, side)]}` | "
                  f"{statistics.median(kv.values()):.1f} | "
                  f"{statistics.median(other.values()):.1f} | "
                  f"{statistics.median(ratios):.2f}x ({min(ratios):.2f}x - {max(ratios):.2f}x) |")

    print("\n| peak RSS (wait4 ru_maxrss, the range of the repeats' medians) | kvtrack | "
          "sqlite3 | goal | |")
    print("|---|---|---|---|---|")
    rss_rows = [("init", "`kvtrack-util init`"),
                ("import", "`kvtrack-util import albums.csv`"),
                ("import_prefix", "`kvtrack-util import prefix.csv`"),
                ("import_small", "`kvtrack-util import small.csv`"),
                ("pipe", "`import -` from a pipe (the largest of sh, cat, kvtrack-util)"),
                ("listing", "`kvtrack`, the entire listing"),
                ("lookup", "`kvtrack`, first open and one lookup"),
                ("export", "`kvtrack-util export --order name`"),
                ("export_record", "`kvtrack-util export --order record`"),
                ("find", f"`kvtrack-util find {kv_find_text(commands)}`"),
                ("find_none", "`kvtrack-util find`, no album found"),
                ("check", "`kvtrack-util check`"),
                ("repair", "`kvtrack-util repair`"),
                ("preview_text", "`kvtrack-util preview listing.prn --text`"),
                ("version", "`kvtrack-util --version`")]
    for figure, name in rss_rows:
        if (figure, "kv", "peak_rss_kib") not in values:
            continue
        kv = [med(v, figure, "kv", "peak_rss_kib") * 1024 / 2**20 for v, _ in repeats]
        sq = (spread([med(v, figure, "sqlite", "peak_rss_kib") * 1024 / 2**20
                      for v, _ in repeats], "{:.2f}") + " MiB"
              if (figure, "sqlite", "peak_rss_kib") in values else "")
        print(f"| {name} | {spread(kv, '{:.2f}')} MiB | {sq} | kvtrack < 7.5 MiB | "
              f"{verdict(max(kv) * 2**20 < RSS_GOAL)} |")
    floor = med(values, "floor", "true", "peak_rss_kib") * 1024
    print(f"| peak RSS of `/bin/true`, started the same way (what the method itself shows) | "
          f"{floor / 2**20:.2f} MiB | | | |")
    kv_files = med(values, "import", "kv", "final_files_bytes")
    sq_files = med(values, "import", "sqlite", "final_files_bytes")
    kv_w, sq_w = med(values, "import", "kv", "wchar"), med(values, "import", "sqlite", "wchar")
    print(f"\n| figure | kvtrack | sqlite3 |\n|---|---|---|")
    print(f"| import: final files (KVTRACK.DAT, .K01, .K02, CONTROL.DAT / albums.db) | "
          f"{kv_files:,.0f} bytes | {sq_files:,.0f} bytes |")
    print(f"| import: bytes handed to write calls (wchar) / final files | "
          f"{kv_w:,.0f} = {kv_w / kv_files:.2f}x | {sq_w:,.0f} = {sq_w / sq_files:.2f}x |")
    print(f"| listing: bytes written to the file | "
          f"{med(values, 'listing', 'kv', 'output_bytes'):,.0f} | "
          f"{med(values, 'listing', 'sqlite', 'output_bytes'):,.0f} |")
    if ("find", "kv", "albums_found") in values:
        print(f"| find: albums found | {med(values, 'find', 'kv', 'albums_found'):,.0f} | |")


def kv_find_text(commands):
    return commands.get(("find", "kv"), "find TEXT").split()[2]


for size in (32767, 65536):
    if (out / f"storage-{size}.tsv").exists():
        storage(size)
if (out / "program.tsv").exists() or (out / "process.tsv").exists():
    program_header()
if (out / "program.tsv").exists():
    program()
if (out / "process.tsv").exists():
    process()
files = out / "files-65536.txt"
if files.exists():
    print("\nfiles of the 65,536-album catalogue: " +
          ", ".join(f"{Path(p).name} {int(b):,} bytes" for b, p in
                    (l.split("\t") for l in files.read_text().split("\n") if l.strip())))
cli = sorted(out.glob("cli-32767*.tsv"))
if cli:
    sqlite_cli(cli)
