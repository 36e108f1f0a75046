"""The real kestrel posts each logged call as an echomail packet and lists the
other boards' posts. Its packets are read here by a reader written from
FTS-0001 (the type-2 packet and its packed messages) with the type-2+
fields of FSC-0039/FSC-0048, knowing nothing of KESTREL's code.

Usage: interbbs_test.py CASE KESTREL_BINARY SOURCE_DIR MAKE_NODEINFO
(KESTREL_KILLS=1000 for the long run of the kills.)
  packets  one call: one packet the reader accepts, with exactly the
           expected body; a rerun for the same call writes none; the
           password in the header and nowhere else; no caller's IP address
           in any output or packet
  kills    SIGKILLs at random moments while posting, over many calls:
           every call's message in exactly one packet
  jam      a JAM base written by jamnntpd over NNTP on a loopback port, read
           back with the same messages, and never changed
  forget   a caller forgotten with --forget: a new call of the name is
           logged but not posted, a post of the alias is dropped when read
           (with its reason in --check), and the board's memory of the name
           holds no form of it
"""

import glob
import hashlib
import json
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def rot47(text):
    return "".join(chr(33 + (ord(c) - 33 + 47) % 94) if 33 <= ord(c) <= 126 else c for c in text)


# --- an independent packet reader, from FTS-0001 and FSC-0039/FSC-0048 -----

HEADER = struct.Struct("<12H2B8s2HHH2BH2H2H4s")  # 58 bytes
check(HEADER.size == 58, "the packet header is 58 bytes")


def read_zstring(data, at, limit):
    end = data.index(b"\0", at)
    check(end - at <= limit, "a field longer than %d bytes" % limit)
    return data[at:end].decode("latin-1"), end + 1


def read_packet(data):
    (orig_node, dest_node, year, month, day, hour, minute, second, baud, pkt_type, orig_net,
     dest_net, prod_lo, rev_major, password, qorig_zone, qdest_zone, aux_net, cw_copy, prod_hi,
     rev_minor, cw, orig_zone, dest_zone, orig_point, dest_point, _prod_data) = HEADER.unpack_from(data)
    check(pkt_type == 2, "packet type %d, not 2" % pkt_type)
    # FSC-0039: the capability word and its byte-swapped copy agree, and
    # bit 0 says type 2+.
    check(cw == ((cw_copy >> 8) | ((cw_copy & 0xFF) << 8)), "capability word and copy differ")
    check(cw & 1, "not a type-2+ packet")
    check(orig_zone == qorig_zone and dest_zone == qdest_zone, "the two zone fields differ")
    if orig_net == 0xFFFF:  # FSC-0048: a point sends as net -1
        orig_net = aux_net
    header = dict(orig=(orig_zone, orig_net, orig_node, orig_point),
                  dest=(dest_zone, dest_net, dest_node, dest_point),
                  date=(year, month + 1, day, hour, minute, second),
                  password=password.rstrip(b"\0").decode("latin-1"), product=prod_lo)
    messages = []
    at = 58
    while True:
        (kind,) = struct.unpack_from("<H", data, at)
        if kind == 0:
            check(at + 2 == len(data), "bytes after the packet's end")
            break
        check(kind == 2, "packed message type %d" % kind)
        onode, dnode, onet, dnet, attr, cost = struct.unpack_from("<6H", data, at + 2)
        at += 14
        date, at = read_zstring(data, at, 19)
        to, at = read_zstring(data, at, 35)
        frm, at = read_zstring(data, at, 35)
        subject, at = read_zstring(data, at, 71)
        text, at = read_zstring(data, at, 1 << 20)
        messages.append(dict(orig=(onet, onode), dest=(dnet, dnode), attr=attr, cost=cost,
                             date=date, to=to, frm=frm, subject=subject, text=text))
    return header, messages


def echomail_parts(text):
    """FTS-0004: AREA line first, kludges, body, tear line, origin line,
    SEEN-BY and PATH after it."""
    lines = text.split("\r")
    check(lines[-1] == "", "the text does not end with CR")
    lines = lines[:-1]
    check(lines[0].startswith("AREA:"), "no AREA line first")
    area = lines[0][5:]
    kludges = {}
    i = 1
    while lines[i].startswith("\x01"):
        key, _, value = lines[i][1:].partition(": ")
        kludges[key] = value
        i += 1
    tear = next(j for j in range(i, len(lines)) if lines[j].startswith("---"))
    body = lines[i:tear]
    origin = lines[tear + 1]
    check(origin.startswith(" * Origin: "), "no origin line after the tear line")
    check(len(origin) <= 79, "the origin line is longer than 79 characters")
    rest = lines[tear + 2:]
    check(any(l.startswith("SEEN-BY: ") for l in rest), "no SEEN-BY line")
    path = [l for l in rest if l.startswith("\x01PATH: ")]
    check(len(path) == 1, "no PATH line")
    return area, kludges, body, lines[tear], origin


# --- boards ---------------------------------------------------------------

def make_board(top, make_nodeinfo, calls, extra_cfg=()):
    wc = os.path.join(top, "WC")
    os.makedirs(os.path.join(wc, "BULL"), exist_ok=True)
    os.makedirs(os.path.join(top, "FIDO", "OUTPKT"), exist_ok=True)
    os.makedirs(os.path.join(top, "FIDO", "FSXDAT"), exist_ok=True)
    cfg = ["BBSNAME=The Kestrel's Nest", "NODEINFO=C:\\WC\\NODEINFO.DAT",
           "SAVEFILE=C:\\WC\\KESTREL.SAV", "IBBSADDRESS=21:1/999", "IBBSHUB=21:1/100",
           "IBBSPACKETS=C:\\FIDO\\OUTPKT", "IBBSMSG=C:\\FIDO\\FSXDAT",
           "IBBSTELNET=nest.example.org:2323", "IBBSSYSTEM=DOS",
           "WRITE=C:\\WC\\BULL\\LASTCALL.BBS /SHOWNODE",
           "WRITE=C:\\WC\\BULL\\IBBS.BBS /INTERBBS", "WRITE=C:\\WC\\BULL\\IBBS.CLR /INTERBBS /COLOR",
           "WRITE=C:\\WC\\BULL\\IBBS.HTM /INTERBBS /HTML",
           "WRITE=C:\\WC\\BULL\\IBBS.JSN /INTERBBS /JSON"] + list(extra_cfg)
    with open(os.path.join(wc, "KESTREL.CFG"), "wb") as f:
        f.write(("\r\n".join(cfg) + "\r\n").encode())
    set_calls(top, make_nodeinfo, calls)


def set_calls(top, make_nodeinfo, calls):
    wc = os.path.join(top, "WC")
    with open(os.path.join(wc, "NODES.TXT"), "w") as f:
        for node, (name, location, date, tod) in enumerate(calls, start=1):
            f.write("%d|20|%s|%s|2400|%s|%s\n" % (node, name, location, date, tod))
    subprocess.run([make_nodeinfo, os.path.join(wc, "NODES.TXT"),
                    os.path.join(wc, "NODEINFO.DAT")], check=True)


def env_for(top, node, extra=()):
    return dict([("TERM", "dumb"), ("KESTREL_DRIVE_C", top), ("PATH", "C:\\WC"),
                 ("WCNODEID", str(node)), ("TZ", "UTC")] + list(extra))


def run(kestrel, top, node, extra_env=()):
    # Keys end the run's pauses at once.
    p = subprocess.run([kestrel], cwd=os.path.join(top, "WC"), env=env_for(top, node, extra_env),
                       input=b"x" * 64, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def packets(top):
    return sorted(glob.glob(os.path.join(top, "FIDO", "OUTPKT", "*.PKT")))


def every_file(top):
    for dirpath, _, names in os.walk(top):
        for n in names:
            with open(os.path.join(dirpath, n), "rb") as f:
                yield os.path.join(dirpath, n), f.read()


# --- the cases ------------------------------------------------------------

def case_packets(kestrel, source, make_nodeinfo):
    top = tempfile.mkdtemp(prefix="kestrel-ibbs-")
    try:
        secret = os.path.join(top, "packet-password")
        with open(secret, "w") as f:
            f.write("Hu8kQz\n")
        os.chmod(secret, 0o600)
        calls = [("JOHN DOE", "ANYTOWN, ST", "2026-12-21", "19:04:00"),
                 ("TELNET GUEST", "203.0.113.77", "2026-12-21", "20:15:00")]
        make_board(top, make_nodeinfo, calls)
        # The other boards' posts, from the fixture corpus, one of them with
        # a caller's IP address in the second layout's client field.
        for name in glob.glob(os.path.join(source, "sample", "interbbs", "FSXDAT", "*.MSG")):
            shutil.copy(name, os.path.join(top, "FIDO", "FSXDAT"))
        env = [("KESTREL_PACKET_PASSWORD_FILE", secret)]
        status, screen = run(kestrel, top, 1, env)
        check(status == 0, "the run ended with status %d:\n%s" % (status, screen))
        found = packets(top)
        check(len(found) == 1, "%d packets after one call" % len(found))
        with open(found[0], "rb") as f:
            data = f.read()
        header, messages = read_packet(data)
        check(header["orig"] == (21, 1, 999, 0), "origin %r" % (header["orig"],))
        check(header["dest"] == (21, 1, 100, 0), "destination %r" % (header["dest"],))
        check(header["date"] == (2026, 12, 21, 19, 4, 0), "packet date %r" % (header["date"],))
        check(header["password"] == "Hu8kQz", "password %r" % header["password"])
        check(len(messages) == 1, "%d messages in the packet" % len(messages))
        m = messages[0]
        check(m["orig"] == (1, 999) and m["dest"] == (1, 100), "message addresses")
        check(m["date"] == "21 Dec 26  19:04:00", "message date %r" % m["date"])
        check((m["frm"], m["to"], m["subject"]) == ("ibbslastcall", "All", "ibbslastcall-data"),
              "from, to, subject: %r" % ((m["frm"], m["to"], m["subject"]),))
        area, kludges, body, tear, origin = echomail_parts(m["text"])
        check(area == "FSX_DAT", "area %r" % area)
        msgid = kludges.get("MSGID", "")
        check(msgid.startswith("21:1/999 ") and len(msgid.split(" ")[1]) == 8,
              "MSGID %r" % msgid)
        check(msgid.split(" ")[1].upper() + ".PKT" == os.path.basename(found[0]),
              "the packet is named after the MSGID's number")
        expected = [">>> BEGIN"] + [rot47(x) for x in [
            "JOHN DOE", "The Kestrel's Nest", "12/21/26", "07:04p", "Anytown, ST", "DOS",
            "nest.example.org:2323"]] + [">>> END"]
        check(body == expected, "body %r" % body)
        check(origin == " * Origin: The Kestrel's Nest (21:1/999)", "origin %r" % origin)

        # The same call again: already recorded, nothing posted.
        before = data
        status, screen = run(kestrel, top, 1, env)
        check(status == 0, "the rerun ended with status %d" % status)
        check(packets(top) == found, "a rerun wrote another packet")
        with open(found[0], "rb") as f:
            check(f.read() == before, "a rerun changed the packet")

        # A call whose location is an IP address: posted without it.
        status, screen = run(kestrel, top, 2, env)
        check(status == 0, "node 2's run ended with status %d" % status)
        check(len(packets(top)) == 2, "node 2's call has no packet of its own")
        # What goes out or lists other boards' calls: the packets, the
        # InterBBS outputs and the store. (The board's own last callers
        # bulletins show its callers' locations as the board keeps them.)
        outgoing = packets(top) + glob.glob(os.path.join(top, "WC", "BULL", "IBBS.*")) + \
            [os.path.join(top, "WC", "KESTREL.IBB")]
        check(len(outgoing) == 7, "outputs missing: %r" % outgoing)
        for ip in ("203.0.113.77", "198.51.100.7"):
            for path in outgoing:
                with open(path, "rb") as f:
                    data = f.read()
                for form in (ip, rot47(ip)):
                    check(form.encode() not in data, "%s holds %s" % (path, form))
        # The password only in the packets' headers.
        for path, data in every_file(top):
            if path.endswith(".PKT") or path == secret:
                check(data.count(b"Hu8kQz") <= 1, "%s holds the password twice" % path)
                continue
            check(b"Hu8kQz" not in data, "%s holds the packet password" % path)
        # The document against its schema, with an independent validator.
        try:
            import jsonschema
        except ImportError:
            jsonschema = None
            if os.environ.get("CI"):
                raise SystemExit("python3-jsonschema is missing")
        with open(os.path.join(top, "WC", "BULL", "IBBS.JSN"), "rb") as f:
            doc = json.loads(f.read())
        check(doc["count"] == 4 and len(doc["boards"]) == 3, "document: %r" % doc)
        if jsonschema:
            with open(os.path.join(source, "schema", "interbbs-callers.schema.json")) as f:
                jsonschema.validate(doc, json.load(f))
        # The list was read: the bulletin names the other boards.
        with open(os.path.join(top, "WC", "BULL", "IBBS.BBS"), "rb") as f:
            bulletin = f.read()
        check(b"Lighthouse BBS" in bulletin and b"BOARDS HEARD FROM" in bulletin,
              "the InterBBS bulletin lacks the posts read")
        print("packets: ok")
    finally:
        if not os.environ.get("KESTREL_KEEP_TEST_BOARD"):
            shutil.rmtree(top)


def case_kills(kestrel, source, make_nodeinfo, kills):
    rng = random.Random(int(os.environ.get("KESTREL_KILL_SEED", "32")))
    top = tempfile.mkdtemp(prefix="kestrel-ibbs-kills-")
    try:
        make_board(top, make_nodeinfo, [("CALLER 0", "ANYTOWN, ST", "2026-12-21", "00:00:00")])
        done_kills = 0
        calls = 0
        moments = {}
        # How long a whole run takes here (a busy machine is slower): the
        # kills fall anywhere in that time.
        durations = []
        for i in range(3):
            set_calls(top, make_nodeinfo, [("TIMING %d" % i, "ANYTOWN, ST", "2026-11-01",
                                             "10:%02d:00" % i)])
            begun = time.monotonic()
            run(kestrel, top, 1)
            durations.append(time.monotonic() - begun)
        window = sorted(durations)[1]
        for path in packets(top):
            os.remove(path)
        started = time.monotonic()
        while done_kills < kills:
            calls += 1
            minutes = calls
            name = "CALLER %d" % calls
            tod = "%02d:%02d:00" % (minutes // 60 % 24, minutes % 60)
            date = "2026-12-%02d" % (1 + minutes // 1440)
            set_calls(top, make_nodeinfo, [(name, "ANYTOWN, ST", date, tod)])
            # A few runs cut short at random moments, then one that ends.
            for _ in range(rng.randint(1, 4)):
                p = subprocess.Popen([kestrel], cwd=os.path.join(top, "WC"),
                                     env=env_for(top, 1), stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    p.stdin.write(b"x" * 64)
                    p.stdin.close()
                except BrokenPipeError:
                    pass
                time.sleep(rng.uniform(0, window))
                p.send_signal(signal.SIGKILL)
                p.wait()
                done_kills += 1
                # Where the kill landed: before the packet, between the
                # packet and the save file, or after both.
                posted = len(packets(top)) >= calls
                save = os.path.join(top, "WC", "KESTREL.SAV")
                saved = os.path.exists(save) and name.encode() in open(save, "rb").read()
                moments[(posted, saved)] = moments.get((posted, saved), 0) + 1
            for _ in range(20):
                status, screen = run(kestrel, top, 1)
                if status == 0:
                    break
            check(status == 0, "the run after the kills ended with status %d:\n%s" %
                  (status, screen))
        # Every packet read; each call's MSGID exactly once over them all.
        seen = {}
        for path in packets(top):
            with open(path, "rb") as f:
                _, messages = read_packet(f.read())
            for m in messages:
                _, kludges, body, _, _ = echomail_parts(m["text"])
                seen.setdefault(kludges["MSGID"], []).append(rot47(body[1]))
        aliases = sorted(a for v in seen.values() for a in v)
        duplicates = [k for k, v in seen.items() if len(v) > 1]
        missing = sorted(set("CALLER %d" % i for i in range(1, calls + 1)) - set(aliases))
        check(not duplicates, "duplicate messages: %r" % duplicates)
        check(not missing, "missing messages: %r" % missing)
        check(len(aliases) == calls, "%d messages for %d calls" % (len(aliases), calls))
        leftovers = [n for n in os.listdir(os.path.join(top, "FIDO", "OUTPKT"))
                     if not n.endswith(".PKT")]
        print("kills: %d SIGKILLs over %d calls: 0 duplicate, 0 missing, %d packets, "
              "%d temporary files left, %.1f s" % (done_kills, calls, len(packets(top)),
                                                     len(leftovers), time.monotonic() - started))
        print("a whole run: %.0f ms; kills landed: %d before the packet, %d between the packet and the save file, "
              "%d after both" % (window * 1000, moments.get((False, False), 0), moments.get((True, False), 0),
                                 moments.get((True, True), 0)))
        check(moments.get((False, True), 0) == 0, "a call saved before its packet was written")
    finally:
        if not os.environ.get("KESTREL_KEEP_TEST_BOARD"):
            shutil.rmtree(top)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def nntp_post(port, articles):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        f = s.makefile("rwb")

        def reply():
            line = f.readline().decode("latin-1")
            check(line[:1] in "23", "NNTP: %r" % line)
            return line

        def send(line):
            f.write(line.encode("latin-1") + b"\r\n")
            f.flush()

        reply()
        for article in articles:
            send("POST")
            check(reply().startswith("340"), "NNTP refused POST")
            for line in article.split("\n"):
                send("." + line if line.startswith(".") else line)
            send(".")
            check(reply().startswith("240"), "NNTP did not take the article")
        send("QUIT")
        # The server closes the connection once it is done with the base.
        while f.readline():
            pass


def settled(paths):
    """Waits until no file of the base changes for a few tenths of a second:
    the server may still be closing it when the connection ends."""
    last = None
    for _ in range(100):
        now = [(os.stat(p).st_size, os.stat(p).st_mtime_ns) for p in paths]
        if now == last:
            return
        last = now
        time.sleep(0.15)


def case_jam(kestrel, source, make_nodeinfo):
    server = shutil.which("jamnntpd")
    if not server:
        if os.environ.get("CI"):
            raise SystemExit("jamnntpd is missing (apt-get install jamnntpd)")
        print("jamnntpd is not installed (apt-get install jamnntpd): skipped")
        raise SystemExit(77)
    top = tempfile.mkdtemp(prefix="kestrel-ibbs-jam-")
    daemon = None
    try:
        make_board(top, make_nodeinfo, [("JOHN DOE", "ANYTOWN, ST", "2026-12-21", "19:04:00")],
                   extra_cfg=["IBBSJAM=C:\\FIDO\\FSXDAT\\FSXDAT"])
        # The board reads the JAM base, not the *.MSG directory.
        cfg = os.path.join(top, "WC", "KESTREL.CFG")
        with open(cfg, "rb") as f:
            lines = [l for l in f.read().split(b"\r\n") if not l.startswith(b"IBBSMSG=")]
        with open(cfg, "wb") as f:
            f.write(b"\r\n".join(lines))
        conf = os.path.join(top, "jamnntpd")
        os.makedirs(conf)
        base = os.path.join(top, "FIDO", "FSXDAT", "FSXDAT")
        with open(os.path.join(conf, "jamnntpd.groups"), "w") as f:
            f.write("FSX_DAT A 21:1/100 %s\n" % base)
        with open(os.path.join(conf, "jamnntpd.allow"), "w") as f:
            f.write("127.0.0.1 A A\n")
        # An empty base, as a tosser creates an area: the 1024-byte header
        # of JAM-001 and three empty files; jamnntpd writes the messages.
        with open(base + ".jhr", "wb") as f:
            f.write(b"JAM\0" + struct.pack("<5I", int(time.time()), 0, 0, 0, 1) + bytes(1000))
        for ext in (".jdt", ".jdx", ".jlr"):
            open(base + ext, "wb").close()
        open(os.path.join(conf, "jamnntpd.users"), "w").close()
        with open(os.path.join(conf, "xlat"), "w") as f:
            f.write('read * unknown-8bit\npost * ""\n')  # no translation
        port = free_port()
        daemon = subprocess.Popen(
            [server, "-p", str(port), "-groups", os.path.join(conf, "jamnntpd.groups"),
             "-allow", os.path.join(conf, "jamnntpd.allow"),
             "-users", os.path.join(conf, "jamnntpd.users"), "-xlat", os.path.join(conf, "xlat"),
             "-logfile", os.path.join(conf, "log"), "-noecholog", "-nostripre"],
            cwd=conf, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        posts = [["Ann Walker", "Dockside BBS", "12/21/26", "07:15p", "Anytown, ST", "Linux",
                  "dockside.example.org:2323"],
                 ["Bob Marsh", "Harbour Lights", "12/21/26", "08:02p", "Port Mary, NS", "DOS",
                  "harbour.example.net"]]
        articles = []
        for p in posts:
            body = "\n".join([">>> BEGIN"] + [rot47(x) for x in p] + [">>> END"])
            articles.append("From: ibbslastcall <ibbslastcall@example.org>\n"
                            "Newsgroups: FSX_DAT\nSubject: ibbslastcall-data\n"
                            "\nTo: All\n" + body)
        articles.append("From: Joe Sysop <joe@example.org>\nNewsgroups: FSX_DAT\n"
                        "Subject: hello\n\nAnyone around?")
        nntp_post(port, articles)
        jam = sorted(glob.glob(base + ".*"))
        check(any(p.upper().endswith(".JHR") for p in jam), "jamnntpd wrote no base: %r" % jam)
        settled(jam)
        digests = {p: hashlib.sha256(open(p, "rb").read()).hexdigest() for p in jam}
        stats = {p: os.stat(p).st_mtime_ns for p in jam}
        status, screen = run(kestrel, top, 1)
        check(status == 0, "the run ended with status %d:\n%s" % (status, screen))
        for p in jam:
            with open(p, "rb") as f:
                check(hashlib.sha256(f.read()).hexdigest() == digests[p], "%s changed" % p)
            check(os.stat(p).st_mtime_ns == stats[p], "%s was written" % p)
        with open(os.path.join(top, "WC", "BULL", "IBBS.JSN"), "rb") as f:
            doc = json.loads(f.read())
        got = sorted((c["alias"], c["board"], c["shown"], c["location"], c["system"], c["address"])
                     for c in doc["calls"])
        want = sorted((p[0], p[1], p[2] + " " + p[3], p[4], p[5], p[6]) for p in posts)
        check(got == want, "read back %r, posted %r" % (got, want))
        # --check reports the last read: 3 messages, 2 listed, 1 not a post.
        p = subprocess.run([kestrel, "--check"], cwd=os.path.join(top, "WC"),
                           env=env_for(top, 1), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        report = p.stdout.decode("utf-8", "replace")
        check("the last read: 3 messages, 2 listed, dropped: 1 not a last-callers post" in report,
              "--check does not report the last read:\n" + report)
        # A writer holding the base's lock (the first byte of the .JHR file):
        # the next call's run leaves the list as it is and reads after it.
        import fcntl
        jhr = next(p for p in jam if p.upper().endswith(".JHR"))
        nntp_post(port, [articles[0].replace(rot47("Ann Walker"), rot47("Cal Lock"))
                         .replace(rot47("07:15p"), rot47("09:40p"))])
        with open(jhr, "rb+") as held:
            fcntl.lockf(held, fcntl.LOCK_EX, 1, 0)
            set_calls(top, make_nodeinfo, [("MARY ROE", "OTHERTOWN, XX", "2026-12-21",
                                             "19:30:00")])
            status, screen = run(kestrel, top, 1)
            check(status == 0, "the run beside a locked base ended with status %d" % status)
            with open(os.path.join(top, "WC", "KESTREL.IBB"), "rb") as f:
                check(b"locked by another program" in f.read(), "the lock was not seen")
            with open(os.path.join(top, "WC", "BULL", "IBBS.JSN"), "rb") as f:
                check(b"Cal Lock" not in f.read(), "the base was read while it was locked")
        set_calls(top, make_nodeinfo, [("O'BRIEN JACK", "ST. LOUIS, MO", "2026-12-21",
                                         "19:45:00")])
        status, screen = run(kestrel, top, 1)
        with open(os.path.join(top, "WC", "BULL", "IBBS.JSN"), "rb") as f:
            doc = json.loads(f.read())
        check([c["alias"] for c in doc["calls"]] == ["Cal Lock", "Bob Marsh", "Ann Walker"],
              "after the lock: %r" % [c["alias"] for c in doc["calls"]])
        # --check reports the last read: 1 message, 1 listed.
        p = subprocess.run([kestrel, "--check"], cwd=os.path.join(top, "WC"),
                           env=env_for(top, 1), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        check("the last read: 1 message, 1 listed, none dropped" in p.stdout.decode(),
              "--check does not report the last read:\n" + p.stdout.decode())
        print("jam: ok")
    finally:
        if daemon:
            daemon.kill()
            daemon.wait()
        if not os.environ.get("KESTREL_KEEP_TEST_BOARD"):
            shutil.rmtree(top)


def case_forget(kestrel, source, make_nodeinfo):
    top = tempfile.mkdtemp(prefix="kestrel-ibbs-")
    try:
        make_board(top, make_nodeinfo, [("SUE SMITH", "ANYTOWN, ST", "2026-12-21", "19:00:00")])
        wc = os.path.join(top, "WC")
        status, screen = run(kestrel, top, 1)
        check(status == 0 and len(packets(top)) == 1, "the first call was not posted")
        posted = packets(top)
        p = subprocess.run([kestrel, "--forget", "john doe", "--yes"], cwd=wc,
                           env=env_for(top, 1), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL)
        check(p.returncode == 0, "--forget ended with status %d:\n%s" % (p.returncode, p.stderr))
        memory_path = os.path.join(wc, "KESTREL.FGT")
        with open(memory_path, "rb") as f:
            memory = f.read()
        for form in (b"JOHN", b"john", b"John", rot47("JOHN").encode(), b"DOE"):
            check(form not in memory, "the memory holds %r" % form)
        # The same name again changes nothing: it is remembered once.
        p = subprocess.run([kestrel, "--forget", "JOHN DOE", "--yes"], cwd=wc,
                           env=env_for(top, 1), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL)
        check(p.returncode == 0, "the second --forget ended with status %d" % p.returncode)
        with open(memory_path, "rb") as f:
            check(f.read() == memory, "forgetting the name again changed the memory")

        # Other boards' posts: JOHN DOE from Dockside, and Mary Roe.
        fixtures = os.path.join(source, "tests", "interbbs", "fixtures")
        for name in ("1.MSG", "2.MSG"):
            shutil.copy(os.path.join(fixtures, name), os.path.join(top, "FIDO", "FSXDAT"))
        set_calls(top, make_nodeinfo, [("JOHN DOE", "ANYTOWN, ST", "2026-12-21", "19:04:00")])
        status, screen = run(kestrel, top, 1)
        check(status == 0, "the call ended with status %d:\n%s" % (status, screen))
        check(packets(top) == posted, "a forgotten caller's call was posted: %r" % packets(top))
        with open(os.path.join(wc, "BULL", "LASTCALL.BBS"), "rb") as f:
            check(b"JOHN DOE" in f.read(), "the call itself was not logged")
        with open(os.path.join(wc, "BULL", "IBBS.JSN"), "rb") as f:
            doc = json.loads(f.read())
        check([c["alias"] for c in doc["calls"]] == ["Mary Roe"],
              "listed: %r" % [c["alias"] for c in doc["calls"]])
        p = subprocess.run([kestrel, "--check"], cwd=wc, env=env_for(top, 1),
                           stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        check("the last read: 2 messages, 1 listed, dropped: 1 a forgotten caller"
              in p.stdout.decode(), "--check does not report the drop:\n" + p.stdout.decode())

        # Another caller is posted as usual.
        set_calls(top, make_nodeinfo, [("MARY ROE", "ANYTOWN, ST", "2026-12-21", "19:30:00")])
        status, screen = run(kestrel, top, 1)
        check(status == 0 and len(packets(top)) == 2, "another caller was not posted")

        # A memory cut short is no answer: nothing is posted, and --forget
        # refuses to write over it.
        with open(memory_path, "wb") as f:
            f.write(memory[:-3])
        set_calls(top, make_nodeinfo, [("ANN WALKER", "ANYTOWN, ST", "2026-12-21", "19:40:00")])
        status, screen = run(kestrel, top, 1)
        check(status == 6, "a run beside a torn memory ended with status %d" % status)
        check(len(packets(top)) == 2, "a call was posted beside a torn memory")
        # (Keys end the failure report's pause at once.)
        p = subprocess.run([kestrel, "--forget", "ANN WALKER", "--yes"], cwd=wc,
                           env=env_for(top, 1), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           input=b"x" * 64)
        check(p.returncode == 5, "--forget beside a torn memory ended with %d" % p.returncode)
        with open(memory_path, "rb") as f:
            check(f.read() == memory[:-3], "--forget wrote over a torn memory")
        print("forget: ok")
    finally:
        if not os.environ.get("KESTREL_KEEP_TEST_BOARD"):
            shutil.rmtree(top)


def main():
    case, kestrel, source, make_nodeinfo = sys.argv[1:5]
    if case == "packets":
        case_packets(kestrel, source, make_nodeinfo)
    elif case == "kills":
        case_kills(kestrel, source, make_nodeinfo, int(os.environ.get("KESTREL_KILLS", "60")))
    elif case == "forget":
        case_forget(kestrel, source, make_nodeinfo)
    elif case == "jam":
        case_jam(kestrel, source, make_nodeinfo)
    else:
        raise SystemExit("unknown case " + case)


if __name__ == "__main__":
    main()
