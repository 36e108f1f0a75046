#!/usr/bin/env python3
"""The host side of the hand-off, timed: kestrel-watch against the least a
watcher can do (bench/watch_floor.cc), in interleaved rounds, and nodes whose
calls end together with the real KESTREL.

  - request -> run started, request -> request removed: each round makes one
    request for each watcher (in turn, the order swapped every round) and
    waits until it is gone; the command is bench/watch_probe.cc, which notes
    its start and ends at once. The figure is the median of each, and the
    median of the per-round ratios of the two watchers.
  - the watcher's own CPU per call: its user and system time (children left
    out) over all rounds, per request.
  - N nodes ending together: N requests made at the same moment for the
    real kestrel-node on a board with a call on every node (a new call each
    round); the time until the last request is removed.

Usage: bench/run-watch.py [--build DIR] [--rounds N] [--nodes N]
                          [--together-rounds N] [--check]
  --check   exit 1 when a figure is past its (generous) bound, as CI runs it
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime: its own, no children


def wait_gone(path, limit=30.0):
    deadline = time.monotonic() + limit
    while os.path.lexists(path):
        if time.monotonic() > deadline:
            raise SystemExit(f"run-watch: {path} was not removed")
        time.sleep(0.00002)
    return time.time_ns()


def make_request(directory, name):
    """A request as KESTREL.BAT makes one: written, then renamed. The time
    is taken just before the rename."""
    temporary = os.path.join(directory, name[:-4] + ".TMP")
    with open(temporary, "w") as f:
        f.write("KESTREL request\r\n")
    made = time.time_ns()
    os.rename(temporary, os.path.join(directory, name))
    return made


def last_start(probe):
    with open(probe) as f:
        return int(f.read().split()[-1])


def median_text(values, scale=1e6, unit="ms"):
    return f"{statistics.median(values) / scale:.3f} {unit}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--nodes", type=int, default=8)
    parser.add_argument("--together-rounds", type=int, default=10)
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tools = {name: os.path.join(build, name)
             for name in ("kestrel-watch", "kestrel-node", "kestrel_watch_probe",
                          "kestrel_watch_floor", "make_nodeinfo")}
    for path in tools.values():
        if not os.access(path, os.X_OK):
            raise SystemExit(f"run-watch: build first ({path})")
    tmp = tempfile.mkdtemp(prefix="kestrel-run-watch.")
    started = []
    try:
        figures = run(args, tools, tmp, started)
    finally:
        for process in started:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
        subprocess.run(["rm", "-rf", tmp])
    load = os.getloadavg()
    print(f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} on {os.cpu_count()} cores")
    failed = []
    if args.check:
        # Bounds for a busy shared machine; the figures themselves are the
        # medians printed above.
        bounds = {"cpu_ms": 3.0, "started_ms": 10.0, "together_s": 2.0}
        for key, bound in bounds.items():
            if figures[key] > bound:
                failed.append(f"{key} {figures[key]:.3f} over {bound}")
        if figures["logged"] != figures["expected"]:
            failed.append(f"{figures['logged']} of {figures['expected']} calls logged")
    for line in failed:
        print("FAIL  " + line)
    return 1 if failed else 0


def run(args, tools, tmp, started):
    ours_dir = os.path.join(tmp, "ours")
    floor_dir = os.path.join(tmp, "floor")
    logs = os.path.join(tmp, "logs")
    for d in (ours_dir, floor_dir, logs):
        os.mkdir(d)
    env = dict(os.environ)
    ours_probe = os.path.join(tmp, "ours.probe")
    floor_probe = os.path.join(tmp, "floor.probe")
    ours_err = open(os.path.join(tmp, "watch.err"), "w")
    ours = subprocess.Popen([tools["kestrel-watch"], "-l", logs, ours_dir, tools["kestrel_watch_probe"]],
                            env={**env, "KESTREL_PROBE_FILE": ours_probe}, stderr=ours_err)
    started.append(ours)
    floor = subprocess.Popen([tools["kestrel_watch_floor"], floor_dir, tools["kestrel_watch_probe"]],
                             env={**env, "KESTREL_PROBE_FILE": floor_probe})
    started.append(floor)
    deadline = time.monotonic() + 10
    while "watching" not in open(os.path.join(tmp, "watch.err")).read():
        if time.monotonic() > deadline:
            raise SystemExit("run-watch: kestrel-watch did not start")
        time.sleep(0.01)
    time.sleep(0.2)

    sides = {"ours": (ours_dir, ours_probe), "floor": (floor_dir, floor_probe)}
    times = {side: {"started": [], "removed": []} for side in sides}
    ratios = []
    cpu_before = {"ours": cpu_ticks(ours.pid), "floor": cpu_ticks(floor.pid)}
    for r in range(args.rounds):
        order = ["ours", "floor"] if r % 2 == 0 else ["floor", "ours"]
        removed = {}
        for side in order:
            directory, probe = sides[side]
            made = make_request(directory, "NODE1.REQ")
            gone = wait_gone(os.path.join(directory, "NODE1.REQ"))
            times[side]["started"].append(last_start(probe) - made)
            times[side]["removed"].append(gone - made)
            removed[side] = gone - made
        ratios.append(removed["ours"] / removed["floor"])
    ticks = os.sysconf("SC_CLK_TCK")
    cpu_ms = {side: (cpu_ticks(p.pid) - cpu_before[side]) * 1000 / ticks / args.rounds
              for side, p in (("ours", ours), ("floor", floor))}
    print(f"request -> run started: kestrel-watch {median_text(times['ours']['started'])}, "
          f"floor {median_text(times['floor']['started'])} (medians of {args.rounds} rounds)")
    print(f"request -> request removed: kestrel-watch {median_text(times['ours']['removed'])}, "
          f"floor {median_text(times['floor']['removed'])}; per-round ratio, median "
          f"{statistics.median(ratios):.2f}x")
    print(f"own CPU per call (children left out): kestrel-watch {cpu_ms['ours']:.3f} ms, "
          f"floor {cpu_ms['floor']:.3f} ms")
    ours.terminate()
    ours.wait(10)
    floor.terminate()
    floor.wait(10)
    started.clear()

    together, logged, expected = nodes_together(args, tools, tmp, started)
    return {"cpu_ms": cpu_ms["ours"], "started_ms": statistics.median(times["ours"]["started"]) / 1e6,
            "together_s": statistics.median(together), "logged": logged, "expected": expected}


def nodes_together(args, tools, tmp, started):
    """N requests at once for the real KESTREL; a new call on every node each
    round."""
    board = os.path.join(tmp, "c")
    requests = os.path.join(board, "KESTREL")
    logs = os.path.join(tmp, "board-logs")
    for d in (os.path.join(board, "WC", "BULL"), requests, logs):
        os.makedirs(d)
    with open(os.path.join(TOP, "sample", "board", "WC", "KESTREL.CFG")) as f:
        config = f.read()
    with open(os.path.join(board, "WC", "KESTREL.CFG"), "w") as f:
        f.write(config)
    conf = os.path.join(tmp, "kestrel.conf")
    with open(conf, "w") as f:
        f.write(f"KESTREL_DRIVE_C={board}\nKESTREL_HOME={board}/WC\n"
                f"KESTREL_DOS_PATH='C:\\WC'\nKESTREL_REQUESTS={requests}\n")
    nodeinfo = os.path.join(board, "WC", "NODEINFO.DAT")
    env = {**os.environ, "KESTREL_CONF": conf}
    err = open(os.path.join(tmp, "board-watch.err"), "w")
    watcher = subprocess.Popen([tools["kestrel-watch"], "-t", "60", "-l", logs, requests,
                                tools["kestrel-node"]], env=env, stderr=err)
    started.append(watcher)
    time.sleep(0.3)
    together = []
    for r in range(args.together_rounds):
        text = "".join(f"{n}|20|NODE {n} CALLER|ANYTOWN, ST|28800|2026-12-22|{10 + r // 60:02d}:{r % 60:02d}:{n:02d}\n"
                       for n in range(1, args.nodes + 1))
        description = os.path.join(tmp, "nodes.txt")
        with open(description, "w") as f:
            f.write(text)
        subprocess.run([tools["make_nodeinfo"], description, nodeinfo], check=True)
        for n in range(1, args.nodes + 1):
            with open(os.path.join(requests, f"NODE{n}.TMP"), "w") as f:
                f.write("KESTREL request\r\n")
        made = time.time_ns()
        for n in range(1, args.nodes + 1):
            os.rename(os.path.join(requests, f"NODE{n}.TMP"), os.path.join(requests, f"NODE{n}.REQ"))
        last = max(wait_gone(os.path.join(requests, f"NODE{n}.REQ"), 120)
                   for n in range(1, args.nodes + 1))
        together.append((last - made) / 1e9)
    logged = 0
    for n in range(1, args.nodes + 1):
        with open(os.path.join(logs, f"node{n}.log")) as f:
            logged += f.read().count("status 0: the call was logged")
    expected = args.nodes * args.together_rounds
    print(f"{args.nodes} nodes ending together, request -> the last request removed: median "
          f"{statistics.median(together):.3f} s (min {min(together):.3f}, max {max(together):.3f}, "
          f"{args.together_rounds} rounds); {logged} of {expected} calls logged")
    return together, logged, expected


if __name__ == "__main__":
    sys.exit(main())
