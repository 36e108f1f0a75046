"""A terminal smaller than 80 x 25 is not drawn into; the final screen comes
as text. A resize during the run switches between the two.

Usage: small_window_test.py KESTREL_BINARY SOURCE_DIR
"""

import os
import tempfile
import termios
import time

from pty_board import run_tests, Terminal, check, make_board, set_size, text_run

CLEAR = b"\x1b[H\x1b[2J"


def expected_text(binary, keys):
    with tempfile.TemporaryDirectory() as twin:
        env, wc = make_board(twin, os.path.dirname(binary), bulletins=2)
        return text_run(binary, env, wc, keys=keys)


def test_small_terminal_gets_text(binary):
    keys = b"xx"  # both pauses end after a tenth
    expected = expected_text(binary, keys)
    for rows, cols in ((10, 40), (25, 79), (24, 80)):
        with tempfile.TemporaryDirectory() as top:
            env, wc = make_board(top, os.path.dirname(binary), bulletins=2)
            term = Terminal(binary, env, wc, rows=rows, cols=cols, keys=keys)
            status = term.wait(20)
            check(status == 0, "%dx%d: exit status %r" % (cols, rows, status))
            text = "".join(line + "\r\n" for line in expected).encode()
            check(term.raw == text, "%dx%d: got %r" % (cols, rows, term.raw[:300]))
            check(term.mode() & termios.ICANON, "mode not restored")
            term.close()


def test_resize_during_the_run(binary):
    keys = b"x"  # the final message's 2 seconds remain for the resize
    expected = expected_text(binary, keys)
    for start, later in (((10, 40), (25, 80)), ((25, 80), (10, 40))):
        with tempfile.TemporaryDirectory() as top:
            env, wc = make_board(top, os.path.dirname(binary), bulletins=2)
            term = Terminal(binary, env, wc, rows=start[0], cols=start[1], keys=keys)
            deadline = time.monotonic() + 10
            while not os.path.exists(os.path.join(wc, "BULL", "B2.BBS")):
                check(time.monotonic() < deadline and not term.ended(), "bulletins not written")
                term.pump(0.01)
            drawn_before = term.raw
            set_size(term.master, *later)  # SIGWINCH to the run
            term.screen.resize(*later)
            status = term.wait(20)
            check(status == 0, "exit status %r" % status)
            if later == (25, 80):
                # Nothing before the resize, then the whole screen drawn.
                check(drawn_before == b"", "drawn into a small terminal: %r" % drawn_before[:200])
                shown = term.rows_text()
                check(shown == expected, "terminal:\n%s\ntext:\n%s" %
                      ("\n".join(shown), "\n".join(expected)))
            else:
                # Drawing stops; at the end the screen is cleared and the text follows.
                check(b"\x1b" in drawn_before, "not drawn before the resize")
                tail = term.raw[term.raw.rfind(CLEAR) + len(CLEAR):]
                text = "".join(line + "\r\n" for line in expected).encode()
                check(term.raw.rfind(CLEAR) > 0 and tail.startswith(text),
                      "after shrinking: %r" % term.raw[-400:])
            term.close()


if __name__ == "__main__":
    run_tests(test_small_terminal_gets_text, test_resize_during_the_run)
