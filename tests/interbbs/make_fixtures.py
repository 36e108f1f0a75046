#!/usr/bin/env python3
"""Writes the InterBBS last-callers fixture corpus: one stored message
(*.MSG, the 190-byte header and its text) per variant or trap, and
expected.tsv, what a reader must make of each when it reads them in file
order on a board at 1:2/3 whose clock shows 21 Dec 2026 20:00 (UTC+0).

Run it again after changing a case; the files it writes are committed."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")


def rot47(text):
    return "".join(chr(33 + (ord(c) - 33 + 47) % 94) if 33 <= ord(c) <= 126 else c for c in text)


def layout1(fields, begin=">>> BEGIN", end=">>> END", prefix="", eol="\r"):
    lines = [begin] + [rot47(f) for f in fields] + [end]
    return "".join(prefix + line + eol for line in lines)


def layout2(names, values, eol="\r"):
    return "BEGIN" + eol + rot47("|".join(names)) + eol + rot47("|".join(values)) + eol + "END" + eol


def msg(text, when="21 Dec 26  19:30:00", frm="ibbslastcall", to="All",
        subject="ibbslastcall-data", msgid="21:1/100 00000001", origin="21:1/100"):
    body = ""
    if msgid:
        body += "\x01MSGID: " + msgid + "\r"
    body += text + "--- tosser\r * Origin: A Board (" + origin + ")\rSEEN-BY: 1/100 2/3\r"
    head = b"".join(s.encode("latin-1").ljust(n, b"\0")[:n] for s, n in
                    ((frm, 36), (to, 36), (subject, 72), (when, 20)))
    head += struct.pack("<13H", 0, 3, 100, 0, 1, 2, 21, 21, 0, 0, 0, 0, 0)
    return head + body.encode("latin-1") + b"\0"


BOARD = ["JOHN DOE", "Dockside BBS", "12/21/26", "07:04p", "Anytown, ST", "Linux",
         "dockside.example.org:2323"]


def fields(**changes):
    f = dict(zip(["alias", "board", "date", "time", "location", "system", "address"], BOARD))
    f.update(changes)
    return [f[k] for k in ["alias", "board", "date", "time", "location", "system", "address"]]


# name, message bytes, expected: "list" with the shown fields, or "drop <reason>"
CASES = [
    ("01-plain", msg(layout1(fields())),
     "list\tJOHN DOE\tDockside BBS\t12/21/26\t07:04p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("02-upper-case-header", msg(layout1(fields(alias="Mary Roe", time="07:10p")),
                                 frm="IBBSLASTCALL", to="ALL", subject="IBBSLASTCALL-DATA",
                                 msgid="21:1/100 00000002"),
     "list\tMary Roe\tDockside BBS\t12/21/26\t07:10p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("03-lf-lines", msg(layout1(fields(alias="Lf Only"), eol="\n"), msgid="21:1/100 00000003"),
     "list\tLf Only\tDockside BBS\t12/21/26\t07:04p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("04-crlf-lines", msg(layout1(fields(alias="Cr Lf"), eol="\r\n"), msgid="21:1/100 00000004"),
     "list\tCr Lf\tDockside BBS\t12/21/26\t07:04p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("05-quoted", msg(layout1(fields(alias="m Quoted"), prefix="> "), msgid="21:1/100 00000005"),
     "list\tm Quoted\tDockside BBS\t12/21/26\t07:04p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("06-bare-begin", msg(layout1(fields(alias="Bare Begin"), begin="BEGIN", end="END"),
                          msgid="21:1/100 00000006"),
     "list\tBare Begin\tDockside BBS\t12/21/26\t07:04p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("07-day-first", msg(layout1(fields(alias="Day First", date="21/12/26")),
                         msgid="21:1/100 00000007"),
     "list\tDay First\tDockside BBS\t12/21/26\t07:04p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("08-day-first-ambiguous", msg(layout1(fields(alias="Early Dec", date="03/12/26")),
                                   when="03 Dec 26  10:00:00", msgid="21:1/100 00000008"),
     "list\tEarly Dec\tDockside BBS\t12/03/26\t07:04p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("09-spaced-pm", msg(layout1(fields(alias="Spaced Pm", time="8:50 pm")),
                         msgid="21:1/100 00000009"),
     "list\tSpaced Pm\tDockside BBS\t12/21/26\t08:50p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("10-second-layout", msg(layout2(
        ["epoch", "alias", "city", "country", "client", "door", "bbs", "url", "system"],
        ["1797879000", "Net Caller", "Springfield", "US", "203.0.113.9", "last-callers",
         "Harbour BBS", "harbour.example.net", "Linux"]), msgid="21:4/5 0000000a",
        origin="21:4/5"),
     "list\tNet Caller\tHarbour BBS\t12/21/26\t06:50p\tSpringfield, US\tLinux\tharbour.example.net"),
    ("11-zoneless-ahead", msg(layout1(fields(alias="Far East", date="12/22/26", time="09:00a")),
                              when="22 Dec 26  09:00:00", msgid="21:1/100 0000000b"),
     "list\tFar East\tDockside BBS\t12/22/26\t09:00a\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("12-future", msg(layout1(fields(alias="Time Traveller", date="01/05/27")),
                      msgid="21:1/100 0000000c"), "drop\tfuture-date"),
    ("13-too-few-lines", msg(layout1(fields()[:5]), msgid="21:1/100 0000000d"),
     "drop\ttoo-few-lines"),
    ("14-other-subject", msg("Hello all, anyone here?\r", frm="Joe Sysop",
                             subject="Re: hello", msgid="21:1/100 0000000e"), "drop\tnot-a-post"),
    ("15-same-msgid-second-area", msg(layout1(fields(alias="JOHN DOE")),
                                      msgid="21:1/100 00000001"), "drop\tduplicate"),
    ("16-same-minute-other-msgid", msg(layout1(fields()), msgid="21:1/100 000000ff"),
     "drop\tduplicate"),
    ("17-written-earlier-read-later", msg(layout1(fields(alias="Late Arrival", time="06:00p")),
                                          when="21 Dec 26  18:00:00",
                                          msgid="21:1/100 00000011"),
     "list\tLate Arrival\tDockside BBS\t12/21/26\t06:00p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("18-own-post", msg(layout1(fields(alias="Our Caller", board="The Kestrel's Nest")),
                        msgid="1:2/3 12345678", origin="1:2/3"), "drop\town-post"),
    ("19-no-begin", msg("".join(rot47(f) + "\r" for f in fields()), msgid="21:1/100 00000013"),
     "drop\tno-begin"),
    ("20-bad-date", msg(layout1(fields(date="13/13/26")), msgid="21:1/100 00000014"),
     "drop\tbad-date"),
    ("21-bad-time", msg(layout1(fields(time="25:99x")), msgid="21:1/100 00000015"),
     "drop\tbad-time"),
    ("22-ip-as-location", msg(layout1(fields(alias="Telnet Guest", location="198.51.100.23")),
                              msgid="21:1/100 00000016"),
     "list\tTelnet Guest\tDockside BBS\t12/21/26\t07:04p\t\tLinux\tdockside.example.org:2323"),
    ("23-no-msgid-seadog-date", msg(layout1(fields(alias="Old Style", time="05:00p")),
                                    when="Mon 21 Dec 26 17:00", msgid=""),
     "list\tOld Style\tDockside BBS\t12/21/26\t05:00p\tAnytown, ST\tLinux\tdockside.example.org:2323"),
    ("24-empty-alias", msg(layout1(fields(alias="")), msgid="21:1/100 00000018"),
     "drop\tno-alias"),
]


# The sample board's echo area: a few posts of other boards, as the tosser
# stored them in C:\FIDO\FSXDAT (dated 2024, so that no clock counts them
# as future calls).
SAMPLE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "sample", "interbbs", "FSXDAT")
SAMPLE_POSTS = [
    msg(layout1(["Ann Walker", "Dockside BBS", "11/02/24", "07:15p", "Anytown, ST", "Linux",
                 "dockside.example.org:2323"]), when="02 Nov 24  19:15:20", msgid="21:1/100 6a01"),
    msg(layout1(["SKIPPER", "Harbour Lights", "11/02/24", "08:02p", "Port Mary, NS", "DOS",
                 "harbour.example.net"]), when="02 Nov 24  20:02:11", frm="IBBSLASTCALL",
        to="ALL", subject="IBBSLASTCALL-DATA", msgid="21:3/40 77c0"),
    msg(layout2(["epoch", "alias", "city", "country", "client", "door", "bbs", "url", "system"],
                ["1730579400", "Quill", "Lakeside", "CA", "198.51.100.7", "last-callers",
                 "Lighthouse BBS", "lighthouse.example.com:23", "Linux"]),
        when="02 Nov 24  20:30:00", msgid="21:2/7 1c", origin="21:2/7"),
    msg(layout1(["Ann Walker", "Dockside BBS", "11/02/24", "07:15p", "Anytown, ST", "Linux",
                 "dockside.example.org:2323"]), when="02 Nov 24  19:15:20", msgid="21:1/100 6a01"),
    msg(layout1(["Bob Marsh", "Dockside BBS", "02/11/24", "9:10 pm", "Anytown, ST", "Linux",
                 "dockside.example.org:2323"], prefix="> "), when="02 Nov 24  21:10:40",
        msgid="21:1/100 6a02"),
]


def main():
    os.makedirs(SAMPLE, exist_ok=True)
    for number, data in enumerate(SAMPLE_POSTS, start=1):
        with open(os.path.join(SAMPLE, "%d.MSG" % number), "wb") as f:
            f.write(data)
    os.makedirs(OUT, exist_ok=True)
    lines = ["# file\toutcome\talias\tboard\tdate\ttime\tlocation\tsystem\taddress"]
    for number, (name, data, expected) in enumerate(CASES, start=1):
        with open(os.path.join(OUT, "%d.MSG" % number), "wb") as f:
            f.write(data)
        lines.append("%d.MSG\t%s\t# %s" % (number, expected, name))
    with open(os.path.join(OUT, "expected.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
