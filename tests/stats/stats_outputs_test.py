"""The real kestrel writes the usage statistics of a call log three ways:
a bulletin, a page of SVG charts and a JSON document. Their numbers must
agree with each other and with a count of the log made here with jq, and
the page, drawn by headless Chromium, must show bars as long as their
counts with each value readable as text beside them.

Usage: stats_outputs_test.py KESTREL_BINARY SOURCE_DIR MAKE_NODEINFO
"""

import datetime
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

DAYS = 30


def need(tool, package):
    if shutil.which(tool):
        return
    # CI installs the tools and must run this test; elsewhere a machine
    # without one reports it as skipped, with what to install.
    if os.environ.get("CI"):
        raise SystemExit("%s is missing (apt-get install %s)" % (tool, package))
    print("%s is not installed (apt-get install %s): skipped" % (tool, package))
    raise SystemExit(77)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def log_line(node, date, time, name="CALLER"):
    when = None if time is None else "%sT%s:00+00:00" % (date, time)
    return json.dumps({"node": node, "name": name, "location": "Anytown, ST", "rate": "2400",
                       "baud": 2400, "date": date, "time": time, "when": when},
                      separators=(",", ":"), ensure_ascii=False) + "\n"


def make_board(top, make_nodeinfo, today):
    """A board whose call log holds six weeks of calls up to yesterday, with
    a torn line, foreign lines and a call without a time among them; the
    node's record holds a call of today at 10:15."""
    wc = os.path.join(top, "WC")
    os.makedirs(os.path.join(wc, "BULL"))
    cfg = ["BBSNAME=The Kestrel's Nest", "NODEINFO=C:\\WC\\NODEINFO.DAT",
           "SAVEFILE=C:\\WC\\KESTREL.SAV", "CALLLOG=C:\\WC\\CALLS.LOG",
           "WRITE=C:\\WC\\BULL\\STATS.BBS /STATS /SHOWNODE",
           "WRITE=C:\\WC\\BULL\\STATS.CLR /STATS /COLOR /CLS /SHOWNODE",
           "WRITE=C:\\WC\\BULL\\STATS.HTM /STATS /HTML",
           "WRITE=C:\\WC\\BULL\\STATS.JSN /STATS /JSON"]
    with open(os.path.join(wc, "KESTREL.CFG"), "wb") as f:
        f.write(("\r\n".join(cfg) + "\r\n").encode())
    nodes = os.path.join(wc, "NODES.TXT")
    with open(nodes, "w") as f:
        f.write("2|20|NEW CALLER|ANYTOWN, ST|9600|%s|10:15:00\n" % today.isoformat())
    subprocess.run([make_nodeinfo, nodes, os.path.join(wc, "NODEINFO.DAT")], check=True)

    rng = random.Random(24)
    lines = []
    for ago in range(42, 0, -1):
        day = (today - datetime.timedelta(days=ago)).isoformat()
        if ago in (5, 6):
            continue  # two days without a call
        for _ in range(rng.randrange(1, 12)):
            hour = rng.choice([rng.randrange(24), 19, 20, 21, 22])
            lines.append(log_line(rng.randrange(1, 5), day, "%02d:%02d" % (hour, rng.randrange(60))))
        if ago == 10:
            lines.append(log_line(3, day, None))  # a record with a bad time
            lines.append('{"node":1,"name":"TORN CALLER","loca')  # cut short by a crash
            lines.append("\n")
            lines.append("not a call at all\n")
            lines.append('{"node":"x","date":"%s"}\n' % day)
    with open(os.path.join(wc, "CALLS.LOG"), "w", encoding="utf-8") as f:
        f.write("".join(lines))
    env = {"WCNODEID": "2", "TERM": "dumb", "KESTREL_DRIVE_C": top, "PATH": "C:\\WC",
           "TZ": "UTC", "HOME": top}
    return env, wc


# The lines of the log that are calls, as jq reads them: every field of its
# type, the date and time of their forms.
JQ_CALLS = r'''fromjson? | select(type == "object"
  and (.node|type) == "number" and (.name|type) == "string"
  and (.location|type) == "string" and (.rate|type) == "string"
  and (.baud|type) == "number"
  and ((.date|type) == "string" and (.date|test("^[0-9]{4}-[0-9]{2}-[0-9]{2}$")))
  and (.time == null or ((.time|type) == "string" and (.time|test("^[0-9]{2}:[0-9]{2}$")))))'''


def jq_counts(log, first, fortnight, today):
    program = JQ_CALLS + r''' ] as $calls
  | ($calls | map(select(.date >= $first and .date <= $today))) as $period
  | {calls: ($period | length),
     today: ($calls | map(select(.date == $today)) | length),
     untimed: ($period | map(select(.time == null)) | length),
     hours: [range(24) as $h | $period | map(select(.time != null
                                   and (.time[0:2]|tonumber) == $h)) | length],
     daily: [$fortnight[] as $d | $calls | map(select(.date == $d)) | length],
     nodes: ($period | group_by(.node) | map({node: .[0].node, calls: length}))}'''
    out = subprocess.run(
        ["jq", "-R", "-n", "--arg", "first", first, "--arg", "today", today,
         "--argjson", "fortnight", json.dumps(fortnight), "[ inputs | " + program, log],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def bulletin_numbers(path):
    """The numbers a caller reads on the plain bulletin."""
    lines = open(path, "rb").read().decode("cp437").split("\r\n")
    check(lines[-1] == "", "the bulletin ends with CR LF")
    lines = lines[:-1]
    check(len(lines) <= 24 and all(len(l) <= 79 for l in lines), "fits 80 x 25")
    text = "\n".join(lines)
    panel = dict(re.findall(r"(In \d+ days|Today|Busiest hour|Quietest hour) +(\S+)", text))
    # The hour chart: lines 7 to 12; hour h's number right-aligned at
    # columns 3 + 3h to 5 + 3h (1-based), above its bar.
    hours = []
    for h in range(24):
        cells = [l[2 + 3 * h:5 + 3 * h].strip() for l in lines[6:12]]
        numbers = [c for c in cells if c.isdigit()]
        check(len(numbers) == 1, "hour %d: one number above its bar, found %r" % (h, cells))
        hours.append(int(numbers[0]))
    daily = []
    for i in range(14):
        cells = [l[2 + 4 * i:6 + 4 * i].strip() for l in lines[15:20]]
        numbers = [c for c in cells if re.fullmatch(r"\d+k?", c)]
        check(len(numbers) == 1, "day %d: one number above its bar, found %r" % (i, cells))
        daily.append(int(numbers[0]))
    nodes = {int(n): int(c) for n, c in re.findall(r"#(\d+):(\d+)", lines[23])}
    return panel, hours, daily, nodes


PROBE = r'''<script>
const bars = [...document.querySelectorAll("svg .bar")].map(g => {
  const r = g.querySelector("rect").getBoundingClientRect();
  const v = g.querySelector("text.value");
  const vr = v.getBoundingClientRect();
  return {svg: g.ownerSVGElement.id, value: +g.querySelector("rect").dataset.value,
          width: r.width, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
          text: v.textContent, textLeft: vr.left, textWidth: vr.width,
          textMiddle: (vr.top + vr.bottom) / 2};
});
const svgs = [...document.querySelectorAll("svg")].map(s => ({
  id: s.id, role: s.getAttribute("role"), title: s.querySelector("title")?.textContent,
  desc: s.querySelector("desc")?.textContent}));
const tables = {};
for (const t of document.querySelectorAll("table"))
  tables[t.id] = [...t.tBodies[0].rows].map(r => [...r.cells].map(c => c.innerText));
const out = document.createElement("pre");
out.id = "probe";
out.textContent = JSON.stringify({bars, svgs, tables, text: document.body.innerText});
document.body.appendChild(out);
</script>'''


def page_in_chromium(page, work):
    probe = os.path.join(work, "probe.html")
    html = open(page, encoding="utf-8").read()
    with open(probe, "w", encoding="utf-8") as f:
        f.write(html.replace("</body>", PROBE + "</body>"))
    args = ["chromium", "--headless", "--disable-gpu", "--no-first-run",
            "--user-data-dir=" + os.path.join(work, "chromium"), "--window-size=1280,1024",
            "--dump-dom", "file://" + probe]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")
    dom = subprocess.run(args, check=True, capture_output=True, text=True, timeout=120).stdout
    found = re.search(r'<pre id="probe">(.*?)</pre>', dom, re.S)
    check(found, "the page's probe ran")
    import html as htmllib
    return json.loads(htmllib.unescape(found.group(1)))


def test_outputs_agree(binary, make_nodeinfo, source_dir):
    with tempfile.TemporaryDirectory() as top:
        for _ in range(2):  # once more should the date change during the run
            shutil.rmtree(os.path.join(top, "WC"), ignore_errors=True)
            today = datetime.datetime.now(datetime.timezone.utc).date()
            env, wc = make_board(top, make_nodeinfo, today)
            run = subprocess.run([binary], cwd=wc, env=env, stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=60)
            if datetime.datetime.now(datetime.timezone.utc).date() == today:
                break
        check(run.returncode == 0, "exit status %d: %s" % (run.returncode, run.stdout[-2000:]))
        bull = os.path.join(wc, "BULL")

        first = (today - datetime.timedelta(days=DAYS - 1)).isoformat()
        fortnight = [(today - datetime.timedelta(days=13 - i)).isoformat() for i in range(14)]
        expected = jq_counts(os.path.join(wc, "CALLS.LOG"), first, fortnight, today.isoformat())
        check(expected["today"] == 1, "the run logged its call: %r" % expected)
        check(expected["untimed"] == 1, "the untimed call is in the period")

        doc = json.load(open(os.path.join(bull, "STATS.JSN"), encoding="utf-8"))
        # The document is what the shipped schema describes, as a validator
        # written elsewhere reads it.
        import jsonschema
        with open(os.path.join(source_dir, "schema", "usage-stats.schema.json")) as f:
            layout = json.load(f)
        jsonschema.Draft202012Validator.check_schema(layout)
        errors = list(jsonschema.Draft202012Validator(
            layout, format_checker=jsonschema.FormatChecker()).iter_errors(doc))
        check(not errors, "STATS.JSN against its schema: %s" % [e.message for e in errors])
        check(doc["today"] == today.isoformat() and doc["days"] == DAYS, "period: %r" % doc)
        check(doc["totals"]["calls"] == expected["calls"], "calls %r" % doc["totals"])
        check(doc["totals"]["today"] == expected["today"], "today %r" % doc["totals"])
        check(doc["totals"]["untimed"] == expected["untimed"], "untimed %r" % doc["totals"])
        check([h["calls"] for h in doc["hours"]] == expected["hours"], "hours")
        check([d["date"] for d in doc["daily"]] == fortnight, "days of the chart")
        check([d["calls"] for d in doc["daily"]] == expected["daily"], "days")
        check(expected["daily"][-6] == 0 and expected["daily"][-7] == 0, "quiet days are zero")
        check(doc["nodes"] == expected["nodes"], "nodes %r" % doc["nodes"])
        check(doc["since"] is None, "the log reaches before the period")
        timed = expected["calls"] - expected["untimed"]
        busiest = max(range(24), key=lambda h: (expected["hours"][h], -h))
        check(doc["totals"]["busiestHour"] == busiest, "busiest hour")

        # The bulletin shows the same numbers.
        panel, hours, daily, nodes = bulletin_numbers(os.path.join(bull, "STATS.BBS"))
        check(panel["In %d days" % DAYS] == str(expected["calls"]), "panel %r" % panel)
        check(panel["Today"] == "1", "panel %r" % panel)
        check(panel["Busiest hour"] == "%02d:00" % busiest, "panel %r" % panel)
        check(hours == [h["share"] for h in doc["hours"]], "shares %r" % hours)
        check(all(abs(s - 100 * c / timed) <= 0.5 for s, c in zip(hours, expected["hours"])),
              "shares are the hours' calls in percent")
        check(daily == expected["daily"], "bulletin days %r" % daily)
        check(nodes == {n["node"]: n["calls"] for n in expected["nodes"]}, "nodes %r" % nodes)
        colour = open(os.path.join(bull, "STATS.CLR"), "rb").read()
        check(colour.startswith(b"@CLS@\r\n") and b"@0B@" in colour, "colour bulletin")
        check(re.sub(rb"@[0-9A-F]{2}@", b"", colour[7:]) ==
              open(os.path.join(bull, "STATS.BBS"), "rb").read()[2:],
              "the colour bulletin is the plain one with colour codes")

        # The page, as Chromium draws it.
        seen = page_in_chromium(os.path.join(bull, "STATS.HTM"), top)
        check([s["id"] for s in seen["svgs"]] == ["hours", "days"], "two charts")
        for s in seen["svgs"]:
            check(s["role"] == "img" and s["title"] and s["desc"], "svg %r" % s)
        hour_bars = [b for b in seen["bars"] if b["svg"] == "hours"]
        day_bars = [b for b in seen["bars"] if b["svg"] == "days"]
        check([b["value"] for b in hour_bars] == expected["hours"], "hour bars' values")
        check([b["value"] for b in day_bars] == expected["daily"], "day bars' values")
        for bars in (hour_bars, day_bars):
            longest = max(bars, key=lambda b: b["value"])
            scale = longest["width"] / longest["value"]
            for b in bars:
                check(abs(b["width"] - b["value"] * scale) < 0.6,
                      "bar length %.2f for %d calls" % (b["width"], b["value"]))
                check(abs(b["left"] - longest["left"]) < 0.5, "the bars start on one line: %r" % b)
                check(b["textWidth"] > 0 and b["textLeft"] >= b["right"] - 0.5 and
                      b["top"] - 4 <= b["textMiddle"] <= b["bottom"] + 4,
                      "the value stands just past its bar's end: %r" % b)
        check([b["text"] for b in day_bars] == [str(c) for c in expected["daily"]], "day values")
        check([b["text"] for b in hour_bars] == ["%d%%" % h["share"] for h in doc["hours"]],
              "hour values")
        check([int(r[1]) for r in seen["tables"]["hours-table"]] == expected["hours"], "hour table")
        check([int(r[1]) for r in seen["tables"]["days-table"]] == expected["daily"], "day table")
        check(str(expected["calls"]) in seen["text"], "the total is on the page")

        # --show tells the page and the document from a bulletin.
        for name, says in (("STATS.HTM", b"a web page of the usage statistics (/STATS /HTML)"),
                           ("STATS.JSN", b"a JSON document of the usage statistics")):
            shown = subprocess.run([binary, "--show", "C:\\WC\\BULL\\" + name], cwd=wc,
                                   env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=60)
            check(shown.returncode == 0 and says in shown.stdout, "--show %s: %r" % (name, shown))

        # The same call again: it is already recorded, and the statistics,
        # like every output, already show it: nothing is rewritten.
        names = ("STATS.BBS", "STATS.CLR", "STATS.HTM", "STATS.JSN")
        before = {n: open(os.path.join(bull, n), "rb").read() for n in names}
        again = subprocess.run([binary], cwd=wc, env=env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60)
        check(again.returncode == 0 and b"unchanged" in again.stdout,
              "the second run: %s" % again.stdout[-600:])
        check(all(open(os.path.join(bull, n), "rb").read() == before[n] for n in names),
              "the statistics are left as they were")


if __name__ == "__main__":
    binary, source_dir, make_nodeinfo = (os.path.abspath(a) for a in sys.argv[1:4])
    need("jq", "jq")
    need("chromium", "chromium")
    try:
        import jsonschema  # noqa: F401
    except ImportError:
        if os.environ.get("CI"):
            raise SystemExit("python3-jsonschema is missing (apt-get install python3-jsonschema)")
        print("python3-jsonschema is not installed (apt-get install python3-jsonschema): skipped")
        raise SystemExit(77)
    test_outputs_agree(binary, make_nodeinfo, source_dir)
    print("ok test_outputs_agree")
