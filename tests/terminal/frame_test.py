"""The real kestrel in a pseudo-terminal, its output drawn by pyte.

Usage: frame_test.py KESTREL_BINARY SOURCE_DIR
"""

import os
import re
import sys
import tempfile
import termios

from pty_board import run_tests, Terminal, check

BANNER = " KESTREL, version 1.13 for Wildcat 3.x BBS data files "


def run_in_terminal(binary, args, env, cwd, timeout=30.0):
    """Runs the binary on a fresh pty; returns (screen, status, slave termios, bytes)."""
    term = Terminal(binary, env, cwd, args=args)
    status = term.wait(timeout)
    # The slave is still open here, so its settings can be read after the exit.
    attrs = termios.tcgetattr(term.slave)
    term.close()
    return term.screen, status, attrs, term.raw


def row(screen, r):
    """Row r (1-based) as 80 characters."""
    return "".join(screen.buffer[r - 1][c].data for c in range(screen.columns))


def test_frame(binary):
    env = {"WCNODEID": "3", "TERM": "xterm"}
    with tempfile.TemporaryDirectory() as bare:
        screen, status, attrs, _ = run_in_terminal(binary, [], env, bare)
        leftovers = os.listdir(bare)
    # No KESTREL.CFG on this board: the run ends with its service failure.
    check(status == 4, "exit status %r" % status)
    check(leftovers == [], "files left behind: %r" % leftovers)

    check(row(screen, 1) == "╔" + "═" * 77 + "╗ ", "row 1: %r" % row(screen, 1))
    check(row(screen, 25) == "╚" + "═" * 77 + "╝ ", "row 25: %r" % row(screen, 25))
    divider = None
    for r in range(2, 25):
        text = row(screen, r)
        if text[0] == "╠":
            divider = r
            check(text == "╠" + "═" * 77 + "╣ ", "divider row %d: %r" % (r, text))
        else:
            check(text[0] == "║" and text[78] == "║", "side lines on row %d: %r" % (r, text))
        check(text[79] == " ", "column 80 written on row %d" % r)
    check(divider is not None and divider <= 5, "divider on row %r" % divider)

    start = 40 - len(BANNER) // 2  # column 13
    expected = "║" + " " * (start - 2) + BANNER
    expected += " " * (79 - len(expected) - 1) + "║ "
    check(row(screen, 2) == expected, "banner row: %r" % row(screen, 2))

    # The frame and the banner: light cyan (SGR 96, bright cyan) on blue.
    for r, c in ((1, 1), (1, 40), (2, start + 1), (25, 79), (13, 79)):
        cell = screen.buffer[r - 1][c - 1]
        check(cell.fg == "cyan" and cell.bold and cell.bg == "blue",
              "colour at %d,%d: %r" % (r, c, cell))
    # The working area carries the blue background too.
    check(screen.buffer[10][40].bg == "blue", "working area background")

    # A bare directory holds no KESTREL.CFG, and PATH names no DOS
    # directory: the search ends with its result code, centred on row 22.
    text = "ECode error: 258, Element: 0"
    check(row(screen, 22).strip(" ║") == text, "ending row 22:\n%s" % row(screen, 22))
    col = row(screen, 22).index(text) + 1
    check(col == 40 - len(text) // 2, "ECode line at column %d" % col)

    # The last status display stays; the cursor waits at the start of row 24
    # and the terminal's own attributes are back.
    check((screen.cursor.y, screen.cursor.x) == (23, 0),
          "cursor at row %d column %d" % (screen.cursor.y + 1, screen.cursor.x + 1))
    check(screen.cursor.attrs.fg == "default" and screen.cursor.attrs.bg == "default",
          "attributes not restored: %r" % (screen.cursor.attrs,))
    lflag = attrs[3]
    check(lflag & termios.ICANON and lflag & termios.ECHO, "terminal left without ICANON/ECHO")


def project_version():
    """The version the build gives --version: the project's, in CMakeLists.txt."""
    with open(os.path.join(sys.argv[2], "CMakeLists.txt")) as cmake:
        return re.search(r"project\(kestrel VERSION ([0-9.]+)", cmake.read()).group(1)


def test_help(binary):
    with tempfile.TemporaryDirectory() as bare:
        version = ("kestrel %s (" % project_version()).encode()
        for arg, first in (("--help", b"Usage: kestrel\r\n"), ("--version", version)):
            _, status, attrs, raw = run_in_terminal(binary, [arg], {"TERM": "xterm"}, bare)
            check(status == 0, "%s exit status %r" % (arg, status))
            check(raw.startswith(first), "%s printed %r" % (arg, raw[:80]))
            # Plain text: no screen clearing, no cursor moves, no frame.
            check(b"\x1b" not in raw and "╔".encode() not in raw, "%s drew on the screen" % arg)
            check(attrs[3] & termios.ICANON and attrs[3] & termios.ECHO,
                  "%s changed the terminal mode" % arg)
        check(os.listdir(bare) == [], "files left behind")


if __name__ == "__main__":
    run_tests(test_frame, test_help)
