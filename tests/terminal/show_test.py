"""kestrel --show on the sample board's colour bulletin, in a pseudo-terminal
drawn by pyte: the right colours in the right cells.

Usage: show_test.py KESTREL_BINARY SOURCE_DIR MAKE_NODEINFO
"""

import os
import shutil
import subprocess
import sys
import tempfile
import termios
import time

from frame_test import check, row, run_in_terminal
from pty_board import Terminal


def sample_board(binary, source, make_nodeinfo, board):
    """The sample board after calls on nodes 1, 2 and 4, as sample/run-sample.sh makes it."""
    shutil.copytree(os.path.join(source, "sample", "board"), board, dirs_exist_ok=True)
    os.makedirs(os.path.join(board, "WC", "BULL"))
    subprocess.run([make_nodeinfo, os.path.join(board, "WC", "NODES.TXT"),
                    os.path.join(board, "WC", "NODEINFO.DAT")], check=True)
    for node in (1, 2, 4):
        env = {"TERM": "dumb", "KESTREL_DRIVE_C": board, "PATH": "C:\\WC", "WCNODEID": str(node),
               "TZ": "UTC"}
        subprocess.run([binary], env=env, cwd=os.path.join(board, "WC"), input=b"x" * 20,
                       stdout=subprocess.DEVNULL, check=True)


def colours(screen, r, c):
    """(foreground, bright, background) of the cell at row r, column c (1-based)."""
    cell = screen.buffer[r - 1][c - 1]
    return cell.fg, cell.bold, cell.bg


def test_colour_bulletin(binary, source, make_nodeinfo):
    with tempfile.TemporaryDirectory() as board:
        sample_board(binary, source, make_nodeinfo, board)
        files = sorted(os.listdir(os.path.join(board, "WC")))
        env = {"TERM": "xterm", "KESTREL_DRIVE_C": board}
        screen, status, _, raw = run_in_terminal(
            binary, ["--show", "C:\\WC\\BULL\\LASTCALL.CLR"], env, board)
        check(status == 0, "exit status %r" % status)

        # @CLS@ cleared the screen; the box starts on row 2 after 30 blanks.
        check(row(screen, 1).strip() == "", "row 1: %r" % row(screen, 1))
        check(row(screen, 3).startswith(" " * 30 + "║ The Kestrel's Nest ║"), row(screen, 3))
        check(row(screen, 10).startswith("12/21 10:14pm     4 28800 │ O'BRIEN JACK"), row(screen, 10))
        check(row(screen, 14).rstrip() == "<EOF>", "row 14: %r" % row(screen, 14))
        check("@" not in "".join(row(screen, r) for r in range(1, 26)), "a code left as text")

        bright_white, yellow = ("white", True, "black"), ("brown", True, "black")
        light_cyan, light_red = ("cyan", True, "black"), ("red", True, "black")
        expected = {
            (2, 1): ("white", False, "black"),   # @07@ indentation: grey on black
            (2, 31): ("white", True, "blue"),    # @1F@ box: bright white on blue
            (3, 33): ("white", True, "blue"),    # the name inside the box
            (6, 30): yellow,                            # @0E@ title
            (8, 2): yellow,                             # @0E@ column header
            (9, 1): light_red,                          # @0C@ separator
            (10, 1): bright_white,                      # @0F@ date
            (10, 7): light_cyan,                        # @0B@ time
            (10, 19): bright_white,                     # @0F@ node column
            (10, 21): light_cyan,                       # @0B@ baud
            (10, 27): light_red,                        # @0C@ the bar
            (10, 29): light_cyan,                       # @0B@ name
            (14, 1): ("green", True, "black"),   # @0A@ <EOF>
        }
        for (r, c), want in expected.items():
            got = colours(screen, r, c)
            # pyte names SGR 93 (bright yellow) "brown" with bold set.
            check(got == want, "row %d column %d: %r, not %r" % (r, c, got, want))

        # A monochrome terminal gets the text without any colour.
        for mono in ({"TERM": "dumb"}, {"TERM": "xterm", "NO_COLOR": "1"}):
            mono["KESTREL_DRIVE_C"] = board
            screen, status, _, raw = run_in_terminal(
                binary, ["--show", "C:\\WC\\BULL\\LASTCALL.CLR"], mono, board)
            check(status == 0 and b"\x1b[0;" not in raw, "colour on %r" % mono)
            check(row(screen, 3).startswith(" " * 30 + "║ The Kestrel's Nest ║"), row(screen, 3))
        check(sorted(os.listdir(os.path.join(board, "WC"))) == files, "--show wrote a file")


def wait_for_prompt(term, count, seconds=10.0):
    """Reads until the prompt has come `count` times and stands on the
    bottom row; fails after `seconds`."""
    deadline = time.monotonic() + seconds
    while term.raw.count(b"More?") < count or term.row(25).rstrip() != "More?":
        check(time.monotonic() < deadline and not term.ended(),
              "no More? prompt; bottom row %r" % term.row(25))
        term.pump(0.02)


def test_paging(binary):
    """A bulletin longer than the screen stops at "More?" after each
    screenful: a key goes on, q stops; the terminal is left as it was."""
    with tempfile.TemporaryDirectory() as board:
        # 30 lines, then a cleared screen and 60 more, one of 200 columns.
        lines = ["line %02d" % n for n in range(1, 31)] + ["@CLS@"]
        lines += ["page %02d" % n for n in range(1, 61)]
        lines[40] = "W" * 200  # wraps over three rows of 80
        path = os.path.join(board, "LONG.BBS")
        with open(path, "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode())
        term = Terminal(binary, {"TERM": "xterm"}, board, args=["--show", path])
        wait_for_prompt(term, 1)
        check([term.row(r).rstrip() for r in (1, 24)] == ["line 01", "line 24"],
              "first page: %r" % term.rows_text())
        before = termios.tcgetattr(term.slave)[3]
        check(not before & termios.ECHO, "no echo while More? waits")
        os.write(term.master, b" ")
        wait_for_prompt(term, 2)  # lines 25 to 30 and the cleared screen's first page
        # @CLS@ ends its line, so the new page starts on row 2.
        check(term.row(2).rstrip() == "page 01", "after the cleared screen: %r" % term.row(2))
        check(term.row(11).rstrip() == "W" * 80 and term.row(13).rstrip() == "W" * 40,
              "the long line wraps: %r" % term.rows_text()[10:14])
        check(term.row(24).rstrip() == "page 21", "a wrapped line takes its rows: %r"
              % term.row(24))
        os.write(term.master, b"q")
        status = term.wait(10)
        check(status == 0, "exit status %r" % status)
        check(b"page 40" not in term.raw, "q stopped it")
        mode = term.mode()
        check(mode & termios.ECHO and mode & termios.ICANON, "the terminal is put back")
        term.close()

        # Off a terminal it is all printed, with no prompt.
        out = subprocess.run([binary, "--show", path], env={"TERM": "xterm"},
                             stdout=subprocess.PIPE, check=True).stdout
        check(b"More?" not in out and out.count(b"\n") == len(lines), "in a pipe: %r" % out[-80:])


def main():
    binary = os.path.abspath(sys.argv[1])
    test_colour_bulletin(binary, sys.argv[2], os.path.abspath(sys.argv[3]))
    print("ok test_colour_bulletin")
    test_paging(binary)
    print("ok test_paging")


if __name__ == "__main__":
    main()
