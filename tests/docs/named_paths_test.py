"""What the installed documentation tells a sysop must be what the package
installs: every path of the package's own that a manual page or a page of
the guide names is a file or directory the package holds; every program it
installs has its manual page, and each manual page sends the reader on to
the other two and to the guide; every link between the guide's pages, and
every anchor it names, leads somewhere.

The documentation read is the installed one (the gzipped manual pages and
the pages under /usr/share/doc/kestrel), so what is checked is what ships.

Usage: named_paths_test.py BUILD_DIR     installs BUILD_DIR with the prefix
                                         /usr into a scratch DESTDIR, as the
                                         package is built
       named_paths_test.py --installed   the installed package (dpkg -L kestrel)
"""

import fnmatch
import gzip
import os
import re
import subprocess
import sys
import tempfile

DOC_DIR = "/usr/share/doc/kestrel"
GUIDE = DOC_DIR + "/guide.md"
MAN_PAGES = ("kestrel", "kestrel-node", "kestrel-watch")
# Paths of other packages that the pages may name, and those that
# kestrel-new-board or the sysop makes (the InterBBS packet password).
FOREIGN = {"/usr/bin/time"}
MADE = ("/etc/kestrel/dosbox", "/etc/kestrel/kestrel.conf.old", "/etc/kestrel/packet-password")


def foreign(path):
    return path in FOREIGN or any(path == made or path.startswith(made + "/") for made in MADE)

# An absolute path under the trees the package installs into, where it
# stands on its own (not inside $prefix/usr/... or P/etc/...).
PATH_RE = re.compile(r"(?<![\w.~/$}-])(/(?:usr|etc|lib)(?:/[\w@.+*%-]+)*)")


def installed_tree(build_dir):
    root = tempfile.mkdtemp(prefix="kestrel-named-paths-")
    env = dict(os.environ, DESTDIR=root)
    done = subprocess.run(["cmake", "--install", build_dir, "--prefix", "/usr"],
                          env=env, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("cmake --install failed:\n" + done.stdout + done.stderr)
    paths = set()
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            paths.add(os.path.join(top, name)[len(root):])
    return root, paths


def package_tree():
    done = subprocess.run(["dpkg", "-L", "kestrel"], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit("kestrel is not installed: " + done.stderr.strip())
    listed = {line for line in done.stdout.splitlines() if line.startswith("/")}
    # The settings file is the postinst's, made from the packaged default.
    return "/", listed | {"/etc/kestrel", "/etc/kestrel/kestrel.conf"}


def man_text(source):
    """The words of a manual page's source with fonts and escapes resolved,
    the alternating-font macros joined as groff joins them."""
    words = []
    for line in source.splitlines():
        if line.startswith('.\\"'):
            continue
        line = re.sub(r"\\f[BIRP]", "", line)
        line = line.replace("\\-", "-").replace("\\e", "\\").replace("\\(aq", "'")
        macro = re.match(r"^\.(BI|BR|IB|IR|RB|RI)\s+(.*)$", line)
        if macro:
            parts = re.findall(r'"[^"]*"|\S+', macro.group(2))
            line = "".join(p.strip('"') for p in parts)
        elif line.startswith("."):
            line = line.split(None, 1)[1] if " " in line else ""
        words.append(line)
    return "\n".join(words)


def slugs(markdown):
    out, fence = set(), False
    for line in markdown.splitlines():
        if line.startswith("```"):
            fence = not fence
        heading = None if fence else re.match(r"^#{1,6} (.*)", line)
        if heading:
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower())
            out.add(slug.replace(" ", "-"))
    return out


def main():
    if sys.argv[1:] == ["--installed"]:
        root, paths = package_tree()
    elif len(sys.argv) == 2:
        root, paths = installed_tree(sys.argv[1])
    else:
        raise SystemExit(__doc__)
    failures = []

    def check(condition, what):
        print(("ok    " if condition else "FAIL  ") + what)
        if not condition:
            failures.append(what)

    def holds(path):
        path = path.rstrip("/.") if path.endswith("/.") else path.rstrip("/")
        if "*" in path:
            return any(fnmatch.fnmatch(p, path) for p in paths)
        return path in paths or any(p.startswith(path + "/") for p in paths)

    def read(path):
        with open(os.path.join(root, path.lstrip("/")), "rb") as f:
            data = f.read()
        return (gzip.decompress(data) if path.endswith(".gz") else data).decode("utf-8")

    # What ships: the guide and a manual page for each program.
    check(GUIDE in paths, "the package ships the guide, " + GUIDE)
    programs = sorted(os.path.basename(p) for p in paths
                      if os.path.dirname(p) == "/usr/bin")
    check(set(MAN_PAGES) <= set(programs), "it installs " + ", ".join(MAN_PAGES))
    for directory, section in (("/usr/bin", "1"), ("/usr/sbin", "8")):
        for program in sorted(os.path.basename(p) for p in paths if os.path.dirname(p) == directory):
            check("/usr/share/man/man%s/%s.%s.gz" % (section, program, section) in paths,
                  "%s/%s has its manual page" % (directory, program))

    # The manual pages: only the package's paths, and SEE ALSO.
    for man in sorted(p for p in paths if re.match(r"^/usr/share/man/man[18]/.*\.gz$", p)):
        page, section = os.path.basename(man).rsplit(".", 2)[:2]
        title = "%s(%s)" % (page, section)
        text = man_text(read(man))
        for path in sorted({p.rstrip(".,;:") for p in PATH_RE.findall(text)}):
            if foreign(path) or not path.startswith(("/usr/", "/etc/kestrel", "/lib/")):
                continue
            check(holds(path), "%s names %s, which the package installs" % (title, path))
        see_also = text[text.find("SEE ALSO"):] if "SEE ALSO" in text else ""
        for other in MAN_PAGES:
            if other != page:
                check(other + "(1)" in see_also, "%s lists %s(1) under SEE ALSO" % (title, other))
        check(GUIDE in see_also, "%s names the guide under SEE ALSO" % title)

    # The guide's pages: the package's paths they name (a path under
    # /usr/local is the same file of an install without the package), and
    # their links to each other.
    pages = sorted(p for p in paths if p.startswith(DOC_DIR + "/") and p.endswith(".md"))
    texts = {p: read(p) for p in pages}
    for page in pages:
        text = texts[page]
        name = os.path.basename(page)
        for path in sorted({p.rstrip(".,;:") for p in PATH_RE.findall(text)}):
            if foreign(path) or path in ("/usr", "/usr/local"):
                continue
            if path.startswith("/usr/local/"):
                path = path.replace("/usr/local/etc/", "/etc/").replace("/usr/local/", "/usr/")
            if not path.startswith(("/usr/", "/etc/kestrel", "/lib/")):
                continue
            check(holds(path), "%s names %s, which the package installs" % (name, path))
        for target in sorted(set(re.findall(r"\]\(([^)\s]+)\)", text))):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = os.path.normpath(os.path.join(DOC_DIR, file_part)) if file_part else page
            if file_part:
                check(linked in paths, "%s links to %s, which ships" % (name, target))
            if anchor and linked in texts:
                check(anchor in slugs(texts[linked]),
                      "%s links to the heading #%s of %s" % (name, anchor, os.path.basename(linked)))

    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
