#!/usr/bin/env python3
"""Instructions a main-menu highlight move costs kvtrack, counted by valgrind's callgrind with
the program on a terminal of its own (a pty, 80 x 25, TERM=xterm-256color), keys typed one at a
time, each after the program has written the frame of the one before:

    bench/key_instructions.py KVTRACK CATALOGUE-DIRECTORY [MOVES]

The program is run twice, with no move and with MOVES Down keys (default 40) on the main menu,
each run then left by End Enter (EXIT TO DOS); what the moves add, divided by MOVES, is one move.
Prints the two totals and the cost of a move."""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

DOWN, END, ENTER = b"\x1b[B", b"\x1b[F", b"\r"


def read_until_quiet(fd, quiet, limit=120.0, until=None):
    """What the program writes until it has written nothing for `quiet` seconds (and, given
    `until`, has written that)."""
    got = b""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            if until is None or until in got:
                return got
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return got
        if not chunk:
            return got
        got += chunk
    return got


def run(kvtrack, directory, moves):
    out = tempfile.NamedTemporaryFile(prefix="callgrind.", delete=False).name
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.environ["TERM"] = "xterm-256color"
        os.execvp("valgrind", ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                               kvtrack])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    # The start under valgrind, the opening screen and its pause, the main menu.
    read_until_quiet(fd, 1.0, until="EXIT TO DOS".encode())
    for _ in range(moves):
        os.write(fd, DOWN)
        read_until_quiet(fd, 0.5)
    os.write(fd, END)
    read_until_quiet(fd, 0.5)
    os.write(fd, ENTER)
    read_until_quiet(fd, 2.0)
    os.waitpid(pid, 0)
    os.close(fd)
    text = subprocess.run(["callgrind_annotate", out], capture_output=True, text=True).stdout
    os.unlink(out)
    total = re.search(r"([\d,]+) \(100.0%\)\s+PROGRAM TOTALS", text)
    if not total:
        sys.exit("key_instructions: no callgrind totals")
    return int(total.group(1).replace(",", ""))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    kvtrack, directory = os.path.abspath(sys.argv[1]), sys.argv[2]
    moves = int(sys.argv[3]) if len(sys.argv) == 4 else 40
    none, many = run(kvtrack, directory, 0), run(kvtrack, directory, moves)
    print(f"instructions, no move: {none:,}; {moves} moves: {many:,}; "
          f"one main-menu highlight move: {(many - none) / moves:,.0f}")


if __name__ == "__main__":
    main()
