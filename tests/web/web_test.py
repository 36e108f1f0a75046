#!/usr/bin/env python3
"""The /HTML page, the /JSON documents and the call log of the real binary.

A board with a table of calls (a label, a local call, one without a valid
time, one excluded, one repeated, one stored before the call log existed)
is run call by call; after every run each /JSON output must pass `jq -e`
and validate against schema/last-callers.schema.json with python3-jsonschema,
and every call log line must pass `jq -c` and its own schema. The page is
then opened in headless Chromium from file:// (tests/web/page_check.mjs:
rows, cells, computed colours, axe-core, a screenshot). A second board has
callers whose names and locations hold every byte 0 to 255.

usage: web_test.py KESTREL SOURCE_DIR BUILD_DIR
Exits 77 (skipped) when jq or python3-jsonschema is missing outside CI;
the Chromium part is skipped with a note when chromium or the npm modules
(npm ci in tests/web) are missing, except under CI, where it fails.

The /ATOM feed of the same boards must validate with xmllint --relaxng
against RFC 4287's schema (schema/atom.rng, converted from the RFC's
compact form by trang) and read back with python3-feedparser as the same
calls as the document, with ids that stay the same from run to run.
"""
import datetime
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

KESTREL, SOURCE, BUILD = sys.argv[1:4]
IN_CI = bool(os.environ.get("CI"))
WEB = os.path.join(SOURCE, "tests", "web")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def need(tool_ok, what):
    if tool_ok:
        return True
    if IN_CI:
        check(False, what + " is missing, and CI must run this test")
        return False
    print("skipped:", what, "is missing")
    sys.exit(77)


need(shutil.which("jq"), "jq")
try:
    import jsonschema
except ImportError:
    jsonschema = None
need(jsonschema is not None, "python3-jsonschema")
need(shutil.which("xmllint"), "xmllint (libxml2-utils)")
try:
    import feedparser
except ImportError:
    feedparser = None
need(feedparser is not None, "python3-feedparser")
ATOM_SCHEMA = os.path.join(SOURCE, "schema", "atom.rng")


def schema(name):
    with open(os.path.join(SOURCE, "schema", name)) as f:
        s = json.load(f)
    jsonschema.Draft202012Validator.check_schema(s)
    return jsonschema.Draft202012Validator(s, format_checker=jsonschema.FormatChecker())


DOCUMENT = schema("last-callers.schema.json")
LOG_LINE = schema("call-log.schema.json")
TODAY = schema("todays-callers.schema.json")

EPOCH = datetime.date(1900, 1, 1)


def record(name, location, baud, date, seconds, security=b"20"):
    """One node's 238-byte record of NODEINFO.DAT."""
    r = bytearray(238)
    r[0] = len(security)
    r[1:1 + len(security)] = security
    r[15] = len(name)
    r[16:16 + len(name)] = name
    r[41] = len(location)
    r[42:42 + len(location)] = location
    struct.pack_into("<H", r, 118, baud)
    struct.pack_into("<H", r, 128, (date - EPOCH).days)
    struct.pack_into("<i", r, 130, seconds)
    return bytes(r)


def write_nodeinfo(board, node, rec):
    data = bytearray(238 * (node + 1))
    data[238 * node:238 * (node + 1)] = rec
    with open(os.path.join(board, "WC", "NODEINFO.DAT"), "wb") as f:
        f.write(data)


def run(board, node):
    env = {"KESTREL_DRIVE_C": board, "PATH": "C:\\WC", "WCNODEID": str(node), "TERM": "dumb",
           "TZ": "Europe/Berlin", "HOME": board}
    p = subprocess.run([KESTREL, "--unattended"], cwd=os.path.join(board, "WC"), env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    check(p.returncode == 0, "run of node %d ended %d: %s" % (node, p.returncode, p.stdout[-400:]))


def jq_ok(args, path):
    p = subprocess.run(["jq"] + args + [path], capture_output=True, timeout=30)
    return p.returncode == 0


def check_json_outputs(board, outputs, where):
    for name in outputs:
        path = os.path.join(board, "WC", "WWW", name)
        check(jq_ok(["-e", "."], path), "%s: jq -e . refuses %s" % (where, name))
        check(jq_ok(["-e", '.schema == "kestrel-last-callers/1" and .count == (.calls | length)'],
                    path), "%s: jq -e on the fields of %s" % (where, name))
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        errors = sorted(DOCUMENT.iter_errors(doc), key=str)
        check(not errors, "%s: %s against the schema: %s" % (where, name, errors[:2]))
    log = os.path.join(board, "WC", "CALLS.LOG")
    if os.path.exists(log):
        check(jq_ok(["-c", "."], log), "%s: jq -c refuses the call log" % where)
        with open(log, encoding="utf-8") as f:
            for line in f:
                errors = list(LOG_LINE.iter_errors(json.loads(line)))
                check(not errors, "%s: call log line against its schema: %s" % (where, errors[:1]))


CONFIG = (
    "BBSNAME=The Web <Nest> & Co\r\n"
    "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
    "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n"
    "EXCLUDE=SYSOP ADMIN\r\n"
    "TRANSLATE=57600,TELNT\r\n"
    "TRANSLATE=38400,28800\r\n"
    "CALLLOG=C:\\WC\\CALLS.LOG\r\n"
    "WRITE=C:\\WC\\WWW\\LAST.HTM /HTML /SHOWNODE /COUNT=20\r\n"
    "WRITE=C:\\WC\\WWW\\LAST.JSN /JSON /COUNT=20\r\n"
    "WRITE=C:\\WC\\WWW\\ONCE.JSN /JSON /COLLAPSE=30\r\n"
    "WRITE=C:\\WC\\WWW\\ONCE.HTM /HTML /COLLAPSE=30 /COUNT=3\r\n"
    "WRITE=C:\\WC\\WWW\\LAST.XML /ATOM /COUNT=20\r\n"
    "WRITE=C:\\WC\\WWW\\TODAY.JSN /TODAY /JSON\r\n"
)
JSON_OUTPUTS = ["LAST.JSN", "ONCE.JSN"]

# A call stored before the call log was set up: the save file's only line.
OLD_LINE = ("12/31 11:00pm     3  2400 \xb3 OLD TIMER                 "
            "Yesteryear, XX           ")

D24, D25 = datetime.date(2026, 12, 24), datetime.date(2026, 12, 25)
# node, name, location, rate, date, seconds since midnight
TABLE = [
    (1, b"JOHN SMITH", b"SEATTLE, WA", 38400, D24, 14 * 3600 + 3 * 60),
    (2, b"MARY <ROE> & 'CO'", b"O'FALLON, MO", 0, D24, 23 * 3600 + 50 * 60),
    (3, b"TELNET GUY", b"TORONTO, ON", 57600, D25, 5 * 60),
    (4, b"SYSOP", b"THE NEST", 2400, D25, 6 * 60),  # excluded
    (1, b"NO CLOCK", b"NOWHERE", 2400, D25, -1),
    (2, b"TELNET GUY", b"TORONTO, ON", 57600, D25, 20 * 60),
    (2, b"TELNET GUY", b"TORONTO, ON", 57600, D25, 20 * 60),  # already recorded
]


def save_file_with(lines):
    head = "\r\n" + "".join(" header\r\n" for _ in range(8))
    return (head + "".join(l + "\r\n" for l in lines) + " \r\n<EOF>\r\n").encode("latin-1")


def table_board():
    board = tempfile.mkdtemp(prefix="kestrel-web-")
    os.makedirs(os.path.join(board, "WC", "WWW"))
    with open(os.path.join(board, "WC", "KESTREL.CFG"), "w", newline="") as f:
        f.write(CONFIG)
    with open(os.path.join(board, "WC", "KESTREL.SAV"), "wb") as f:
        f.write(save_file_with([OLD_LINE]))
    for i, (node, name, location, baud, date, seconds) in enumerate(TABLE):
        write_nodeinfo(board, node, record(name, location, baud, date, seconds))
        run(board, node)
        check_json_outputs(board, JSON_OUTPUTS, "after call %d" % (i + 1))
    return board


def expected_calls():
    """The calls of LAST.JSN, newest first."""
    def call(node, name, location, rate, baud, date, time, when, inferred):
        return {"node": node, "name": name, "location": location, "rate": rate, "baud": baud,
                "date": date, "time": time, "when": when, "dateInferred": inferred}
    return [
        call(2, "TELNET GUY", "Toronto, ON", "TELNT", 57600, "2026-12-25", "00:20",
             "2026-12-25T00:20:00+01:00", False),
        call(1, "NO CLOCK", "Nowhere", "2400", 2400, "2026-12-25", None, None, False),
        call(3, "TELNET GUY", "Toronto, ON", "TELNT", 57600, "2026-12-25", "00:05",
             "2026-12-25T00:05:00+01:00", False),
        call(2, "MARY <ROE> & 'CO'", "O'Fallon, MO", "LOCAL", 0, "2026-12-24", "23:50",
             "2026-12-24T23:50:00+01:00", False),
        call(1, "JOHN SMITH", "Seattle, WA", "28800", 38400, "2026-12-24", "14:03",
             "2026-12-24T14:03:00+01:00", False),
        call(3, "OLD TIMER", "Yesteryear, XX", "2400", None, "2025-12-31", "23:00",
             "2025-12-31T23:00:00+01:00", True),
    ]


def check_documents(board):
    with open(os.path.join(board, "WC", "WWW", "LAST.JSN"), encoding="utf-8") as f:
        doc = json.load(f)
    check(doc["bbs"] == "The Web <Nest> & Co", "bbs: %r" % doc["bbs"])
    check(doc["updated"] == "2026-12-25T00:20:00+01:00", "updated: %r" % doc["updated"])
    check(doc["calls"] == expected_calls(), "LAST.JSN calls:\n%s" % json.dumps(doc["calls"], indent=1))
    with open(os.path.join(board, "WC", "WWW", "ONCE.JSN"), encoding="utf-8") as f:
        once = json.load(f)
    names = [(c["name"], c["time"]) for c in once["calls"]]
    # The telnet caller's 00:05 call is left out: he called again at 00:20.
    check(names == [("TELNET GUY", "00:20"), ("NO CLOCK", None), ("MARY <ROE> & 'CO'", "23:50"),
                    ("JOHN SMITH", "14:03"), ("OLD TIMER", "23:00")], "ONCE.JSN: %r" % names)
    with open(os.path.join(board, "WC", "CALLS.LOG"), encoding="utf-8") as f:
        logged = [json.loads(l)["name"] for l in f]
    check(logged == ["JOHN SMITH", "MARY <ROE> & 'CO'", "TELNET GUY", "NO CLOCK", "TELNET GUY"],
          "the call log: %r" % logged)


def read_feed(board, where):
    """The /ATOM output, checked against RFC 4287's schema and parsed."""
    path = os.path.join(board, "WC", "WWW", "LAST.XML")
    p = subprocess.run(["xmllint", "--noout", "--relaxng", ATOM_SCHEMA, path],
                       capture_output=True, text=True, timeout=60)
    check(p.returncode == 0, "%s: the feed against RFC 4287's schema: %s" % (where, p.stderr[-600:]))
    feed = feedparser.parse(path)
    check(not feed.bozo, "%s: feedparser: %r" % (where, feed.get("bozo_exception")))
    return feed


def check_feed(board, calls, bbs):
    """The feed's entries are the document's calls, newest first."""
    feed = read_feed(board, "the table")
    check(feed.feed.title == bbs, "feed title %r" % feed.feed.get("title"))
    check(feed.feed.id.startswith("urn:uuid:"), "feed id %r" % feed.feed.get("id"))
    check(feed.feed.updated == calls[0]["when"], "feed updated %r" % feed.feed.get("updated"))
    got = [(e.title, e.updated) for e in feed.entries]
    want = [(c["name"] + " from " + c["location"],
             c["when"] or c["date"] + "T00:00:00+01:00") for c in calls]
    check(got == want, "feed entries:\n%r\nwanted\n%r" % (got, want))
    untimed = [e for e in feed.entries if e.title.startswith("NO CLOCK")]
    check(untimed and "the time not known" in untimed[0].summary, "the call without a time")
    ids = [e.id for e in feed.entries]
    check(len(set(ids)) == len(ids), "entry ids repeat: %r" % ids)
    return feed.feed.id, ids


def check_feed_ids_stay(board, feed_id, ids):
    """One more call: the feed keeps its id, every call listed before keeps
    its entry's id, and the new call's entry comes first."""
    write_nodeinfo(board, 4, record(b"NEW CALLER", b"NEWTOWN, NT", 2400, D25, 3600))
    run(board, 4)
    feed = read_feed(board, "after one more call")
    check(feed.feed.id == feed_id, "the feed's id changed")
    now = [e.id for e in feed.entries]
    check(now[1:] == ids and now[0] not in ids, "entry ids after one more call:\n%r\n%r" % (now, ids))


def check_today(board):
    """A call of today (the host's date in Berlin, as the runs see it) is
    today's first in /TODAY /JSON; the table's calls, days ago, are not."""
    import zoneinfo
    now = datetime.datetime.now(zoneinfo.ZoneInfo("Europe/Berlin"))
    today = now.date()
    write_nodeinfo(board, 3, record(b"CALLER OF TODAY", b"NOWTOWN, NT", 2400, today, 60))
    run(board, 3)
    with open(os.path.join(board, "WC", "WWW", "TODAY.JSN"), encoding="utf-8") as f:
        doc = json.load(f)
    errors = sorted(TODAY.iter_errors(doc), key=str)
    check(not errors, "TODAY.JSN against its schema: %s" % errors[:2])
    check(doc["today"]["date"] == today.isoformat(), "today is %r" % doc["today"]["date"])
    check(doc["yesterday"]["date"] == (today - datetime.timedelta(days=1)).isoformat(),
          "yesterday is %r" % doc["yesterday"]["date"])
    names = [c["name"] for c in doc["today"]["calls"]]
    check(names[:1] == ["CALLER OF TODAY"], "today's calls: %r" % names)


WHITE, CYAN = "rgb(255, 255, 255)", "rgb(85, 255, 255)"


def page_expectation(calls, title, show_node):
    def shown_date(d):
        y, m, dd = d.split("-")
        return "%s/%s/%s" % (m, dd, y)

    def shown_time(t):
        if t is None:
            return "\u2014"
        h, m = int(t[:2]), t[3:]
        return "%d:%s%s" % (h - 12 if h > 12 else 12 if h == 0 else h, m, "pm" if h >= 12 else "am")

    rows, datetimes = [], []
    for c in calls:
        row = [shown_date(c["date"]), shown_time(c["time"])]
        if show_node:
            row.append(str(c["node"]))
        rows.append(row + [c["rate"], c["name"], c["location"]])
        datetimes.append([c["date"], c["when"]])
    headings = ["Date", "Time"] + (["Node"] if show_node else []) + ["Rate", "Caller", "From"]
    colours = [WHITE, CYAN] + ([WHITE, CYAN] if show_node else [WHITE]) + [CYAN, CYAN]
    return {"caption": title.split(" \u2014 ")[1], "title": title, "headings": headings,
            "rows": rows, "colours": colours, "background": "rgb(0, 0, 0)",
            "datetimes": datetimes}


def chromium_ready():
    have = shutil.which("chromium") and shutil.which("node") and os.path.isdir(
        os.path.join(WEB, "node_modules", "puppeteer-core")) and os.path.isdir(
        os.path.join(WEB, "node_modules", "axe-core"))
    if have:
        return True
    what = "chromium, node or the npm modules of tests/web (npm ci --prefix tests/web)"
    if IN_CI:
        check(False, what + " missing, and CI must open the page")
    else:
        print("note: the page is not opened in Chromium:", what, "missing")
    return False


def open_page(page, expected, screenshot):
    exp = page + ".expected.json"
    with open(exp, "w") as f:
        json.dump(expected, f)
    p = subprocess.run(["node", os.path.join(WEB, "page_check.mjs"), page, exp, screenshot or ""],
                       capture_output=True, text=True, timeout=180)
    print(p.stdout.strip())
    check(p.returncode == 0, "Chromium on %s: %s" % (os.path.basename(page), p.stderr[-800:]))


def every_byte_board():
    """Callers whose names and locations together hold every byte 0 to 255."""
    board = tempfile.mkdtemp(prefix="kestrel-bytes-")
    os.makedirs(os.path.join(board, "WC", "WWW"))
    with open(os.path.join(board, "WC", "KESTREL.CFG"), "w", newline="") as f:
        f.write(CONFIG.replace("The Web <Nest> & Co", "Bytes \x01\x1b[2J\x7f"))
    every = bytes(range(256))
    for i in range(11):
        chunk = every[i * 24:(i + 1) * 24]
        name = b"N%02d" % i + chunk[:12]
        location = chunk[12:] + b"LOC"
        write_nodeinfo(board, 1, record(name, location, 2400, D25, 3600 + 60 * i))
        run(board, 1)
        check_json_outputs(board, JSON_OUTPUTS, "every byte, call %d" % (i + 1))
    with open(os.path.join(board, "WC", "WWW", "LAST.JSN"), encoding="utf-8") as f:
        doc = json.load(f)
    check(len(doc["calls"]) == 11, "every byte: %d calls" % len(doc["calls"]))
    for c in doc["calls"]:
        for text in (c["name"], c["location"]):
            check(all(ord(ch) >= 0x20 and not 0x7f <= ord(ch) <= 0x9f for ch in text),
                  "a control character reaches the JSON: %r" % text)
    read_feed(board, "every byte")
    for name in ("LAST.HTM", "ONCE.HTM", "LAST.XML") + tuple(JSON_OUTPUTS):
        with open(os.path.join(board, "WC", "WWW", name), "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8")  # valid UTF-8, or this raises
        check(not any(ord(ch) < 0x20 and ch != "\n" or 0x7f <= ord(ch) <= 0x9f for ch in text),
              "a control character reaches " + name)
    page = os.path.join(board, "WC", "WWW", "LAST.HTM")
    with open(page, encoding="utf-8") as f:
        html = f.read()
    body = html[html.index("<tbody>"):html.index("</tbody>")]
    check("<" not in body.replace("<tr>", "").replace("</tr>", "").replace("<td ", "").replace(
        "</td>", "").replace("<time ", "").replace("</time>", "").replace("<tbody>", ""),
        "markup from a caller's text in the table")
    return board, doc


def main():
    board = table_board()
    check_documents(board)
    feed_id, ids = check_feed(board, expected_calls(), "The Web <Nest> & Co")
    bytes_board, bytes_doc = every_byte_board()
    if chromium_ready():
        shot = os.path.join(BUILD, "last-callers.png")
        open_page(os.path.join(board, "WC", "WWW", "LAST.HTM"),
                  page_expectation(expected_calls(), "The Web <Nest> & Co \u2014 Last 20 callers",
                                   True), shot)
        once = [c for c in expected_calls() if c["time"] != "00:05"][:3]
        open_page(os.path.join(board, "WC", "WWW", "ONCE.HTM"),
                  page_expectation(once, "The Web <Nest> & Co \u2014 Last 3 callers", False), None)
        calls = bytes_doc["calls"]
        exp = page_expectation(calls, bytes_doc["bbs"] + " \u2014 Last 20 callers", True)
        open_page(os.path.join(bytes_board, "WC", "WWW", "LAST.HTM"), exp, None)
        print("screenshot:", shot)
    check_feed_ids_stay(board, feed_id, ids)
    check_today(board)
    for b in (board, bytes_board):
        shutil.rmtree(b)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


sys.exit(main())
