#!/usr/bin/python3
"""The cost of drawing the status screen: whole runs of kestrel with standard
output on a pseudo-terminal (80 x 25, read as fast as it comes) against the
same runs with standard output on /dev/null, in alternating pairs.

Each run is a steady-state call: a board of 299 stored calls whose 50 colour
bulletins of 300 callers exist already, restored before every run, with keys
typed ahead that end its five pauses after a tenth each. CPU (user + system)
comes from wait4; write calls from the process's own I/O counters, taken
before it is reaped; terminal bytes are what the pty delivered.

Usage: bench/draw-to-pty.py [--runs N] [--binary build/kestrel]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "terminal"))

from pty_board import Terminal, make_board  # noqa: E402

KEYS = b"xxxxxx"


def io_writes(pid):
    with open("/proc/%d/io" % pid) as f:
        fields = dict(line.split(": ") for line in f.read().splitlines())
    return int(fields["syscw"])


def reap(pid):
    """Waits for the exit without reaping, reads the write count, then reaps
    with the resource usage. Returns (status, cpu seconds, write calls)."""
    os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
    writes = io_writes(pid)
    _, st, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(st), usage.ru_utime + usage.ru_stime, writes


def run_on_pty(binary, env, cwd):
    term = Terminal(binary, env, cwd, keys=KEYS)
    while term.pump(0.2):
        pass  # read until the run has gone quiet after its exit
    status, cpu, writes = reap(term.pid)
    while term.pump(0.05):
        pass
    check_ended(status, term.rows_text())
    shown = len(term.raw)
    term.close()
    return cpu, writes, shown


def run_on_null(binary, env, cwd):
    keys_r, keys_w = os.pipe()
    os.write(keys_w, KEYS)
    os.close(keys_w)
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen([binary], env=env, cwd=cwd, stdin=keys_r, stdout=null)
    os.close(keys_r)
    status, cpu, writes = reap(child.pid)
    child.returncode = status
    check_ended(status, None)
    return cpu, writes, 0


def check_ended(status, rows):
    """Every measured run logs its call and rewrites all 51 files."""
    if status != 0 or (rows is not None and
                       not any("Output files are updated." in r for r in rows)):
        raise SystemExit("kestrel ended with status %r\n%s" % (status, "\n".join(rows or [])))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--binary", default=os.path.join(TOP, "build", "kestrel"))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    build = os.path.join(TOP, "build")
    with tempfile.TemporaryDirectory() as top:
        pristine = os.path.join(top, "pristine")
        os.mkdir(pristine)
        env, _ = make_board(pristine, build)
        # One run first, so the bulletins exist; then every run starts from
        # that board again, with the same call still to log.
        save = os.path.join(pristine, "WC", "KESTREL.SAV")
        with open(save, "rb") as f:
            first_save = f.read()
        run_on_null(binary, dict(env, KESTREL_DRIVE_C=pristine), os.path.join(pristine, "WC"))
        with open(save, "wb") as f:
            f.write(first_save)
        results = {"pty": [], "null": []}
        for i in range(args.runs):
            for kind, runner in (("pty", run_on_pty), ("null", run_on_null)):
                board = os.path.join(top, "b%d%s" % (i, kind))
                shutil.copytree(pristine, board, symlinks=True)
                results[kind].append(runner(binary, dict(env, KESTREL_DRIVE_C=board),
                                            os.path.join(board, "WC")))
                shutil.rmtree(board)

    def row(label, values, fmt):
        vals = sorted(values)
        return "%-34s %s  (min %s, max %s)" % (label, fmt % statistics.median(vals),
                                              fmt % vals[0], fmt % vals[-1])

    pty, null = results["pty"], results["null"]
    print("%d alternating pairs, %s" % (args.runs, binary))
    print(row("CPU, output on a pty (ms)", [c * 1000 for c, _, _ in pty], "%.1f"))
    print(row("CPU, output on /dev/null (ms)", [c * 1000 for c, _, _ in null], "%.1f"))
    print(row("CPU of drawing, paired (ms)",
              [(p[0] - n[0]) * 1000 for p, n in zip(pty, null)], "%.1f"))
    print(row("write calls, pty", [w for _, w, _ in pty], "%d"))
    print(row("write calls, /dev/null", [w for _, w, _ in null], "%d"))
    # The /dev/null run writes its final screen in one call as well.
    print(row("write calls to the terminal", [p[1] - n[1] + 1 for p, n in zip(pty, null)], "%d"))
    print(row("bytes drawn on the pty", [b for _, _, b in pty], "%d"))


if __name__ == "__main__":
    main()
