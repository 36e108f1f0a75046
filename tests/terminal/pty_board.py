"""A board in a temporary directory and the real kestrel in a pseudo-terminal.

Shared by the terminal tests and the drawing benchmark; not a test itself.
"""

import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

try:
    import pyte
except ImportError:
    # CI installs the emulator and must run these tests; elsewhere a machine
    # without it reports them as skipped, with what to install.
    if os.environ.get("CI"):
        raise
    print("python3-pyte is not installed (apt-get install python3-pyte): skipped")
    raise SystemExit(77)

ROWS, COLS = 25, 80


def run_tests(*tests):
    """The command line of every terminal test: KESTREL_BINARY SOURCE_DIR."""
    binary = os.path.abspath(sys.argv[1])
    for test in tests:
        test(binary)
        print("ok", test.__name__)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def make_board(top, build_dir, bulletins=50, stored_calls=299):
    """Drive C: in `top`, the board in C:\\WC with `bulletins` colour bulletins
    of 300 callers and a save file of `stored_calls` calls. Returns the
    environment and the working directory of a run on node 1."""
    wc = os.path.join(top, "WC")
    os.makedirs(os.path.join(wc, "BULL"))
    lines = ["BBSNAME=The Terminal Test Board", "NODEINFO=C:\\WC\\NODEINFO.DAT",
             "SAVEFILE=C:\\WC\\KESTREL.SAV"]
    lines += ["WRITE=C:\\WC\\BULL\\B%d.BBS /COLOR /SHOWNODE /COUNT=300" % i
              for i in range(1, bulletins + 1)]
    with open(os.path.join(wc, "KESTREL.CFG"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    nodes = os.path.join(wc, "NODES.TXT")
    with open(nodes, "w") as f:
        f.write("1|20|TERMINAL TESTER|ANYTOWN, ST|9600|2026-12-21|21:05:00\n")
    subprocess.run([os.path.join(build_dir, "make_nodeinfo"), nodes,
                    os.path.join(wc, "NODEINFO.DAT")], check=True)
    save = b"\r\n\r\n\r\n\r\n \r\nLOG\r\n \r\nHEADER\r\n" + b"0" * 79 + b"\r\n"
    for i in range(stored_calls):
        save += (b"11/%02d %2d:%02dpm %5d  2400 \xb3 CALLER NUMBER %-11d Sometown, ST"
                 b"             \r\n" % (1 + i % 28, 1 + i % 11, i % 60, 1 + i % 8, i))
    save += b" \r\n<EOF>\r\n"
    with open(os.path.join(wc, "KESTREL.SAV"), "wb") as f:
        f.write(save)
    env = {"WCNODEID": "1", "TERM": "xterm", "KESTREL_DRIVE_C": top, "PATH": "C:\\WC"}
    return env, wc


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class Terminal:
    """The binary on a fresh pty of rows x cols, drawn into a pyte screen.

    `keys` are typed before it starts (with echo off, so they do not show).
    With `job_control` the run is a job of its own in the foreground of the
    terminal, under a stand-in for the shell, so that ^Z stops it."""

    def __init__(self, binary, env, cwd, rows=ROWS, cols=COLS, keys=b"", job_control=False,
                 args=()):
        self.master, self.slave = os.openpty()
        set_size(self.slave, rows, cols)
        if keys:
            attrs = termios.tcgetattr(self.slave)
            attrs[3] &= ~termios.ECHO
            termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
            os.write(self.master, keys)
        report_r, report_w = os.pipe()
        self.started = time.monotonic()
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.close(report_r)
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.chdir(cwd)
                argv = [binary] + list(args)
                if not job_control:
                    os.write(report_w, str(os.getpid()).encode())
                    os.close(report_w)
                    os.execve(binary, argv, env)
                self._shell(binary, argv, env, report_w)
            finally:
                os._exit(127)
        os.close(report_w)
        self.run_pid = int(os.read(report_r, 32))
        os.close(report_r)
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.status = None

    @staticmethod
    def _shell(binary, argv, env, report_w):
        """Starts the run as a foreground job and waits for it, as a shell does."""
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        # SIGUSR1: the shell takes the terminal back, as it does when a job stops.
        signal.signal(signal.SIGUSR1, lambda *_: os.tcsetpgrp(0, os.getpgrp()))
        job = os.fork()
        if job == 0:
            os.setpgid(0, 0)
            signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            os.execve(binary, argv, env)
            os._exit(127)
        os.setpgid(job, job)
        os.tcsetpgrp(0, job)
        os.write(report_w, str(job).encode())
        os.close(report_w)
        while True:
            _, st = os.waitpid(job, 0)
            if os.WIFEXITED(st) or os.WIFSIGNALED(st):
                os._exit(os.waitstatus_to_exitcode(st) & 0xFF)

    def pump(self, seconds=0.0):
        """Reads what the run drew, for `seconds` at least; True if anything came."""
        deadline = time.monotonic() + seconds
        got = False
        while True:
            left = max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([self.master], [], [], min(left, 0.02))
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    return got
                self.raw += chunk
                self.stream.feed(chunk)
                got = True
            elif left == 0:
                return got

    def ended(self):
        if self.status is None:
            done, st = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = os.waitstatus_to_exitcode(st)
        return self.status is not None

    def wait(self, timeout, reading=True):
        """Waits for the run to end, reading its output unless told not to;
        kills it and fails after `timeout` seconds. Returns the exit status."""
        deadline = time.monotonic() + timeout
        while not self.ended():
            if time.monotonic() > deadline:
                os.killpg(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise AssertionError("kestrel did not end within %s s" % timeout)
            if reading:
                self.pump(0.02)
            else:
                time.sleep(0.005)
        self.ended_at = time.monotonic()
        while self.pump(0.05):
            pass  # drained
        return self.status

    def mode(self):
        """The terminal's local flags (ICANON, ECHO ...) as the run leaves them."""
        return termios.tcgetattr(self.slave)[3]

    def close(self):
        os.close(self.slave)
        os.close(self.master)

    def row(self, r):
        """Row r (1-based) as 80 characters."""
        return "".join(self.screen.buffer[r - 1][c].data for c in range(self.screen.columns))

    def rows_text(self):
        """The pyte screen as the run's final text: rows with trailing blanks removed."""
        return [self.row(r).rstrip(" ") for r in range(1, self.screen.lines + 1)]


def process_state(pid):
    """The state letter of a process (R, S, T ...)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def text_run(binary, env, cwd, keys=b""):
    """A run with standard output in a pipe: its final screen as text lines."""
    out = subprocess.run([binary], env=env, cwd=cwd, input=keys, stdout=subprocess.PIPE,
                         timeout=60, check=True).stdout
    return out.decode().split("\n")[:-1]
