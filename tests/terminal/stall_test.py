"""A terminal that stops taking output never holds up the run or the lock.

Usage: stall_test.py KESTREL_BINARY SOURCE_DIR
"""

import os
import tempfile
import time

from pty_board import run_tests, Terminal, check, make_board, text_run

# Four keys typed ahead end the first four pauses (the history, three pages
# of the bulletin list) after a tenth each; the final message's 2 seconds
# remain.
KEYS = b"xxxx"


def watch_lock(term, lock, timeout):
    """Without reading the terminal, times the lock; returns (taken, released)
    in seconds from the start."""
    taken = released = None
    deadline = time.monotonic() + timeout
    while not term.ended() and time.monotonic() < deadline:
        now = time.monotonic() - term.started
        if os.path.exists(lock):
            taken = taken if taken is not None else now
        elif taken is not None and released is None:
            released = now
        time.sleep(0.002)
    if taken is not None and released is None and not os.path.exists(lock):
        released = time.monotonic() - term.started
    return taken, released


def test_unread_terminal(binary):
    """Nobody reads the pty: its buffer fills with the first frames, and the
    50 bulletins are written, the lock released and the run ended anyway.
    KESTREL_STALL_RUNS=n repeats it n times (CI runs it once)."""
    held, ended = [], []
    for _ in range(int(os.environ.get("KESTREL_STALL_RUNS", "1"))):
        with tempfile.TemporaryDirectory() as top:
            env, wc = make_board(top, os.path.dirname(binary))
            term = Terminal(binary, env, wc, keys=KEYS + b"x")
            taken, released = watch_lock(term, os.path.join(top, "KESTREL.PUK"), 20)
            status = term.wait(max(1.0, 20 - (time.monotonic() - term.started)), reading=False)
            took = term.ended_at - term.started
            check(status == 0, "exit status %r" % status)
            check(taken is not None and released is not None,
                  "lock never seen: %r" % ((taken, released),))
            bulletins = os.listdir(os.path.join(wc, "BULL"))
            check(len(bulletins) == 50 and all(n.endswith(".BBS") for n in bulletins),
                  "bulletins: %r" % sorted(bulletins))
            check(not os.path.exists(os.path.join(top, "KESTREL.PUK")), "lock left behind")
            # Five pauses of a tenth, the work, and at most 0.1 s at the end
            # for the terminal: well under 3 seconds on any machine that runs CI.
            check(took < 3.0, "the run took %.2f s" % took)
            held.append(released - taken)
            ended.append(took)
            term.close()
    print("unread pty, %d runs: lock held %.2f-%.2f s, run ended after %.2f-%.2f s" %
          (len(held), min(held), max(held), min(ended), max(ended)))


def test_stalled_then_resumed(binary):
    """^S stops the terminal while the bulletins are written; after ^Q the
    terminal catches up with one difference, and ends up exactly as the
    screen the run would have printed as text."""
    with tempfile.TemporaryDirectory() as top, tempfile.TemporaryDirectory() as twin:
        env, wc = make_board(top, os.path.dirname(binary))
        term = Terminal(binary, env, wc, keys=KEYS)
        deadline = time.monotonic() + 10
        while "KESTREL, version" not in "".join(term.rows_text()):
            check(time.monotonic() < deadline and not term.ended(), "no frame drawn")
            term.pump(0.01)
        os.write(term.master, b"\x13")  # ^S
        last = os.path.join(wc, "BULL", "B50.BBS")
        while not os.path.exists(last):
            check(time.monotonic() < deadline and not term.ended(),
                  "bulletins not written while the terminal was stopped")
            time.sleep(0.005)
        term.pump(0.1)
        held = term.rows_text()
        os.write(term.master, b"\x11")  # ^Q, within the final message's pause
        status = term.wait(10)
        check(status == 0, "exit status %r" % status)
        check(not any("B50.BBS" in line for line in held), "drawn while stopped:\n%s" % "\n".join(held))

        twin_env, twin_wc = make_board(twin, os.path.dirname(binary))
        twin_env["KESTREL_DRIVE_C"] = twin
        expected = text_run(binary, twin_env, twin_wc, keys=KEYS)
        shown = term.rows_text()
        check(shown == expected, "terminal:\n%s\ntext:\n%s" % ("\n".join(shown), "\n".join(expected)))
        check((term.screen.cursor.y, term.screen.cursor.x) == (23, 0), "cursor not at row 24")
        term.close()


if __name__ == "__main__":
    run_tests(test_unread_terminal, test_stalled_then_resumed)
