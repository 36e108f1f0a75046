"""^Z and fg during the wait for another node's lock.

Usage: job_control_test.py KESTREL_BINARY SOURCE_DIR
"""

import os
import signal
import tempfile
import termios
import time

from pty_board import run_tests, Terminal, check, make_board, process_state, text_run


def wait_until(what, condition, timeout, term=None):
    deadline = time.monotonic() + timeout
    while not condition():
        check(time.monotonic() < deadline, "%s: not within %s s" % (what, timeout))
        if term is not None:
            term.pump(0.01)
        else:
            time.sleep(0.005)


def busy_board(top, binary):
    """A board whose lock another node took just now."""
    env, wc = make_board(top, os.path.dirname(binary), bulletins=2)
    open(os.path.join(top, "KESTREL.PUK"), "w").close()
    return env, wc


def test_stop_and_continue_while_waiting(binary):
    with tempfile.TemporaryDirectory() as top, tempfile.TemporaryDirectory() as twin:
        env, wc = busy_board(top, binary)
        term = Terminal(binary, env, wc, job_control=True)
        screen_text = lambda: "\n".join(term.rows_text())
        wait_until("the waiting display", lambda: "RETRY" in screen_text(), 10, term)

        # ^Z: the terminal gets its own mode back before the run stops.
        os.kill(term.run_pid, signal.SIGTSTP)
        wait_until("stopped", lambda: process_state(term.run_pid) == "T", 5)
        term.pump(0.1)
        check(term.mode() & termios.ICANON and term.mode() & termios.ECHO,
              "stopped with the terminal still in the run's key mode")
        # The shell reports the stop below the screen and keeps its own mode.
        os.write(term.slave, b"[1]+  Stopped                 kestrel\r\n$ fg\r\n")
        term.pump(0.1)

        # fg: keys one at a time again, and the screen drawn anew.
        os.kill(term.run_pid, signal.SIGCONT)
        wait_until("continued", lambda: process_state(term.run_pid) != "T", 5)
        term.pump(0.3)
        check(not term.mode() & termios.ICANON and not term.mode() & termios.ECHO,
              "key mode not set again after fg")
        os.write(term.master, b"F")
        forced = time.monotonic()
        wait_until("the forced start", lambda: "TERMINAL TESTER" in screen_text().upper(), 3.0,
                   term)
        print("F after fg forced the start in %.2f s" % (time.monotonic() - forced))
        status = term.wait(20)
        check(status == 0, "exit status %r" % status)
        check(not os.path.exists(os.path.join(top, "KESTREL.PUK")), "lock left behind")

        # Nothing of the shell's lines or an echoed key is left on the screen.
        twin_env, twin_wc = busy_board(twin, binary)
        twin_env["KESTREL_DRIVE_C"] = twin
        expected = text_run(binary, twin_env, twin_wc, keys=b"F")
        shown = term.rows_text()
        check(shown == expected, "terminal:\n%s\ntext:\n%s" % ("\n".join(shown), "\n".join(expected)))
        check(term.mode() & termios.ICANON and term.mode() & termios.ECHO, "mode not restored")
        term.close()


def test_continued_in_the_background(binary):
    """^Z, then bg, on a terminal that stops background jobs writing to it:
    the run finishes its work and ends without drawing or touching the
    terminal, instead of stopping again with the lock held."""
    with tempfile.TemporaryDirectory() as top:
        env, wc = make_board(top, os.path.dirname(binary), bulletins=2)
        term = Terminal(binary, env, wc, job_control=True)
        attrs = termios.tcgetattr(term.slave)
        attrs[3] |= termios.TOSTOP
        termios.tcsetattr(term.slave, termios.TCSANOW, attrs)
        lock = os.path.join(top, "KESTREL.PUK")
        wait_until("the lock taken", lambda: os.path.exists(lock), 10, term)
        os.kill(term.run_pid, signal.SIGTSTP)
        wait_until("stopped", lambda: process_state(term.run_pid) == "T", 5)
        term.pump(0.1)
        os.kill(term.pid, signal.SIGUSR1)  # the shell takes the terminal
        time.sleep(0.1)
        drawn = len(term.raw)
        os.kill(term.run_pid, signal.SIGCONT)  # bg
        status = term.wait(10)
        check(status == 0, "exit status %r" % status)
        check(not os.path.exists(lock), "lock left behind")
        check(term.raw[drawn:] == b"", "drawn from the background: %r" % term.raw[drawn:][:200])
        term.close()


if __name__ == "__main__":
    run_tests(test_stop_and_continue_while_waiting, test_continued_in_the_background)
