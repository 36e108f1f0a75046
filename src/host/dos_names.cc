#include "host/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "host/ascii_text.h"
#include "host/directory_entries.h"
#include "host/host.h"

namespace kestrel {

namespace {

std::vector<std::string> splitComponents(std::string_view text, char sep1, char sep2) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == sep1 || c == sep2) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// A host path without "." and ".." components and without a trailing slash.
std::string normalHostPath(Host& host, const std::string& path) {
  std::string abs = (!path.empty() && path[0] == '/') ? path : host.workingDirectory() + "/" + path;
  if (const std::string* known = host.names().normalPath(abs)) return *known;
  std::vector<std::string> out;
  for (const std::string& part : splitComponents(abs, '/', '/')) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string joined;
  for (const std::string& part : out) joined += "/" + part;
  return host.names().rememberNormalPath(abs, joined.empty() ? "/" : joined);
}

std::string joinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

std::string driveVariable(char letter) {
  return std::string(kDriveVariablePrefix) + letter;
}

namespace {

std::optional<std::string> driveRoot(Host& host, char letter) {
  auto mapped = host.environment(driveVariable(letter));
  if (mapped && !mapped->empty()) return normalHostPath(host, *mapped);
  if (letter == 'C') return normalHostPath(host, host.workingDirectory());
  return std::nullopt;
}

bool badComponent(const std::string& part) {
  if (part.size() > 255) return true;
  for (unsigned char c : part) {
    if (c < 32 || c == ':') return true;
  }
  return false;
}

// lstat of `path`, the fault hook asked first. Returns 0 or an errno.
int statEntry(Host& host, const std::string& path, struct stat* st) {
  if (int fault = host.faultFor(FileOp::Stat, path)) return fault;
  return lstat(path.c_str(), st) == 0 ? 0 : errno;
}

// Where the link `path` leads, and what is there. False when it leads to
// nothing.
bool followLink(const std::string& path, std::string* realPath, struct stat* st) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf) || stat(buf, st) != 0) return false;
  *realPath = buf;
  return true;
}

// The entries of a directory as the system hands them over, in pieces of
// this size.
constexpr std::size_t kListingPiece = 64 * 1024;

// Lists `dir` into the run's cache, once, as an index of its names.
// `sizeHint` is the directory's size as lstat gave it (0: not known): an
// entry takes more of it than its name does in the index, so the index is
// made that large at once. Returns 0 or an errno.
int listDirectory(Host& host, const std::string& dir, std::uint64_t sizeHint = 0) {
  if (int fault = host.faultFor(FileOp::List, dir)) return fault;
  int fd;
  do {
    fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  DirectoryListing listing;
  listing.reserve(static_cast<std::size_t>(sizeHint));
  const auto piece = std::make_unique_for_overwrite<char[]>(kListingPiece);
  int err = 0;
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, piece.get(), kListingPiece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) err = errno;
      break;
    }
    for (long at = 0; at < got;) {
      dirent64 entry;
      std::memcpy(&entry, piece.get() + at, offsetof(dirent64, d_name));
      const char* text = piece.get() + at + offsetof(dirent64, d_name);
      const std::string_view name(text, strnlen(text, entry.d_reclen - offsetof(dirent64, d_name)));
      if (name != "." && name != "..") listing.append(name);
      at += entry.d_reclen;
    }
  }
  close(fd);
  if (err) return err;
  listing.index();
  host.names().rememberListing(dir, std::move(listing));
  return 0;
}

// An entry found in a directory: the name it has there and its lstat.
struct Entry {
  std::string name;
  struct stat st {};
  /// The directory itself could not be listed any more.
  bool directoryGone = false;
};

// What a listing costs against looking up the other letter cases of a
// name: the system hands a directory over, and the run indexes it, at
// about the cost of one lookup of a missing name for every this many bytes
// of the directory's size (about two entries).
constexpr std::uint64_t kDirectoryBytesPerLookup = 56;
// The names a run may look up in one directory (a board's bulletins). A
// name's other letter cases are tried only where that many names like it
// would still cost less than listing the directory once, and only while
// what the run has spent on them there stays below that.
constexpr std::uint64_t kNamesPerDirectory = 50;
// Past this many letters the cases of a name are never tried one by one.
constexpr std::size_t kMaxCaseLetters = 20;

// Where the letters of `name` are.
std::vector<std::size_t> letterPositions(std::string_view name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upperAscii(name[i]) != lowerAscii(name[i])) letters.push_back(i);
  }
  return letters;
}

// Whether `dir` lies on a file system of this machine's own. On one shared
// over a network a lookup of a missing name may ask the server each time,
// and one listing costs far less than hundreds of those.
bool onLocalFileSystem(Host& host, const std::string& dir) {
  NameCache& cache = host.names();
  if (const std::optional<bool> known = cache.localDirectory(dir)) return *known;
  bool local = false;
  if (const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    local = !networkFileSystem(fd);
    close(fd);
  }
  cache.rememberLocalDirectory(dir, local);
  return local;
}

// Whether looking up each other letter case of a name (`cases` lookups)
// costs less in `in` than a listing would, by its size as lstat gave it.
bool casesCostLess(Host& host, const KnownDirectory& in, std::uint64_t cases) {
  const std::uint64_t listing = in.size / kDirectoryBytesPerLookup;
  return cases * kNamesPerDirectory <= listing &&
         host.names().caseLookups(in.hostPath) + cases <= listing &&
         onLocalFileSystem(host, in.hostPath);
}

// Looks for the other letter cases of `component` one by one in byte order
// (capitals first), so the first one found is the one a listing would
// give; `letters` are where its letters are. Each is looked up through one
// descriptor of the directory, which spares walking its path each time.
// Returns 0, ENOENT or another errno.
int lookUpEachCase(Host& host, const std::string& dir, const std::string& component,
                   const std::vector<std::size_t>& letters, Entry* found) {
  int fd;
  do {
    fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    found->directoryGone = err == ENOENT || err == ENOTDIR;
    return err;
  }
  // The cases counted in binary, a letter's bit set for a small letter and
  // the last letter lowest: counting up goes in byte order, and each step
  // changes only the letters whose bits change.
  std::string path = joinHost(dir, component);
  const std::size_t at = path.size() - component.size();
  const std::size_t n = letters.size();
  unsigned asWritten = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char& c = path[at + letters[i]];
    if (c != upperAscii(c)) asWritten |= 1u << (n - 1 - i);
    c = upperAscii(c);
  }
  int err = ENOENT;
  for (unsigned bits = 0; bits < 1u << n && err == ENOENT; ++bits) {
    for (std::size_t i = n; bits != 0 && i-- > 0;) {
      char& c = path[at + letters[i]];
      const bool small = c != upperAscii(c);
      c = small ? upperAscii(c) : lowerAscii(c);
      if (!small) break;  // the bit that turned on; the ones after it turned off
    }
    if (bits == asWritten) continue;
    if (!(err = host.faultFor(FileOp::Stat, path)))
      err = fstatat(fd, path.c_str() + at, &found->st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (!err) found->name = path.substr(at);
  }
  close(fd);
  if (err == ENOENT) {
    // Missing, unless the directory itself has gone.
    struct stat st;
    found->directoryGone = statEntry(host, dir, &st) != 0;
  }
  return err;
}

// Looks `component` up in `dir`: an exact match first, otherwise the first
// entry in byte order that equals it when both are upper-cased. A name
// found is checked with lstat at once; `search` decides whether what the
// run learned before (a listing, or the letter cases of the name tried one
// by one) may also tell that a name is missing, or a new look must.
int lookUp(Host& host, const KnownDirectory& in, const std::string& component, CaseSearch search,
           Entry* found) {
  const std::string& dir = in.hostPath;
  NameCache& cache = host.names();
  auto trusts = [&](bool sinceLock, std::uint32_t look) {
    return (search == CaseSearch::OwnOutput && sinceLock) ||
           ((search == CaseSearch::ThisLook || search == CaseSearch::ThisLookListed) &&
            look == cache.look());
  };
  // What the run found of this name before, in a listing of the directory
  // or by its letter cases, and whether this search trusts it.
  const DirectoryListing* listing = cache.listing(dir);
  const NameCache::CaseAnswer* answer = listing ? nullptr : cache.caseAnswer(dir, component);
  const bool trusted = listing ? trusts(listing->sinceLock, listing->look)
                               : answer && trusts(answer->sinceLock, answer->look);
  // The entry a look this search trusts named, looked at at once without
  // a look at a name in other letters that it does not hold.
  auto statFound = [&](const std::string& name) {
    const int err = statEntry(host, joinHost(dir, name), &found->st);
    if (!err) found->name = name;
    return err;
  };
  if (trusted) {
    const std::string name = listing ? listing->match(component) : answer->first;
    if (name.empty() && listing && search == CaseSearch::ThisLookListed) return ENOENT;
    if (!name.empty() && name != component) {
      if (const int err = statFound(name); err != ENOENT) return err;
    }
  }
  if (const int err = statFound(component); err != ENOENT) return err;
  if (!listing) {
    if (answer) {
      // Proposed by an earlier look at the name's letter cases.
      if (answer->first.empty()) {
        if (trusted) return ENOENT;
      } else if (!trusted) {
        if (const int err = statFound(answer->first); err != ENOENT) return err;
      }
    }
    const std::vector<std::size_t> letters = letterPositions(component);
    const std::uint64_t cases = (std::uint64_t{1} << std::min(letters.size(), kMaxCaseLetters)) - 1;
    if (letters.size() <= kMaxCaseLetters && casesCostLess(host, in, cases)) {
      const int err = lookUpEachCase(host, dir, component, letters, found);
      if (err == 0 || (err == ENOENT && !found->directoryGone))
        cache.rememberCaseAnswer(dir, component, err ? "" : found->name, cases);
      return err;
    }
  }
  for (bool listedNow = false;; listedNow = true) {
    if (const DirectoryListing* listed = cache.listing(dir)) {
      const std::string name = listed->firstMatch(component);
      if (name.empty()) {
        if (listedNow || trusts(listed->sinceLock, listed->look)) return ENOENT;
      } else if (const int err = statFound(name); err != ENOENT || listedNow) {
        return err;
      }
    }
    if (const int err = listDirectory(host, dir, in.size)) {
      found->directoryGone = err == ENOENT || err == ENOTDIR;
      return err;
    }
  }
}

// A DOS name taken apart: its drive letter (0 when it gives none), whether
// it starts at the root, and the components after that.
struct DosName {
  char drive = 0;
  bool absolute = false;
  std::string_view path;
};

DosName parseDosName(std::string_view name) {
  DosName n;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    n.drive = upperAscii(name[0]);
    name.remove_prefix(2);
  }
  n.absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
  n.path = name;
  return n;
}

// The directories a name walks down: [0] is where ".." stops (the drive's
// root), the last one is where the name stands now.
using Levels = std::vector<KnownDirectory>;

// Where a name starts: the root of its drive and, for a relative name on
// the current drive, the directories down to the current one. False when
// the drive does not exist.
bool startLevels(Host& host, const DosName& n, Levels& levels) {
  // The current drive and directory matter only to a name that is relative
  // or has no drive; an absolute name with a drive needs neither.
  const char current = n.drive && n.absolute ? 0 : currentDrive(host);
  const char drive = n.drive ? n.drive : current;
  auto root = driveRoot(host, drive);
  if (!root) return false;
  NameCache& cache = host.names();
  levels.push_back({*root, cache.realPath(*root)});
  if (n.absolute) return true;
  const std::string& cwd = cache.realPath(normalHostPath(host, host.workingDirectory()));
  if (!n.drive && !pathWithin(cwd, levels.front().realPath)) {
    // Started outside every drive (C mapped elsewhere): a bare name such as
    // DOOR.SYS still means the directory the program was started in, and
    // ".." stops there.
    levels.front() = {cwd, cwd};
  } else if (drive == current) {
    for (const std::string& part : splitComponents(currentDosDirectory(host), '\\', '\\')) {
      const KnownDirectory& up = levels.back();
      levels.push_back({joinHost(up.hostPath, part), joinHost(up.realPath, part)});
    }
  }
  return true;
}

// Steps into the subdirectory `component` of the innermost level. The host
// is asked once per run (lstat, and a link's target only where it is one);
// every step, remembered or not, must stay inside the drive's real root.
int enterDirectory(Host& host, Levels& levels, const std::string& component, CaseSearch search) {
  NameCache& cache = host.names();
  const KnownDirectory& up = levels.back();
  const KnownDirectory* known = cache.directory(up.hostPath, component);
  if (!known) {
    Entry e;
    // A directory on the way is looked at as ThisLook looks: only the last
    // component is left to a link or exclusive create to prove missing.
    const CaseSearch onTheWay =
        search == CaseSearch::ThisLookListed ? CaseSearch::ThisLook : search;
    if (int err = lookUp(host, up, component, onTheWay, &e)) return err;
    KnownDirectory next{joinHost(up.hostPath, e.name), joinHost(up.realPath, e.name)};
    if (S_ISLNK(e.st.st_mode) && !followLink(next.hostPath, &next.realPath, &e.st)) return ENOTDIR;
    if (!S_ISDIR(e.st.st_mode)) return ENOTDIR;
    next.size = static_cast<std::uint64_t>(e.st.st_size);
    cache.rememberDirectory(up.hostPath, component, next);
    known = cache.directory(up.hostPath, component);
  }
  if (!pathWithin(known->realPath, levels.front().realPath)) return ENOENT;
  levels.push_back(*known);
  return 0;
}

// Walks all but the last component, each of which must be a directory, and
// gives the last one ("" when the name is a directory itself). False, with
// `r.err` set, when the name leads nowhere.
bool walkDirectories(Host& host, std::string_view path, CaseSearch search, Levels& levels,
                     std::string* last, ResolvedName& r) {
  const std::vector<std::string> parts = splitComponents(path, '\\', '/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (badComponent(part)) {
      r.err = ENAMETOOLONG;
      return false;
    }
    const bool isLast = i + 1 == parts.size();
    if (part == "." || part == "..") {
      if (part == ".." && levels.size() > 1) levels.pop_back();
      if (isLast) last->clear();
      continue;
    }
    if (isLast) {
      *last = part;
      break;
    }
    if (int err = enterDirectory(host, levels, part, search)) {
      r.err = err;
      r.onDirectory = true;
      return false;
    }
  }
  return true;
}

// Fills in what the last component names in the innermost directory.
// Returns false when that directory could not be listed any more.
bool resolveLast(Host& host, const KnownDirectory& root, const KnownDirectory& in,
                 const std::string& last, CaseSearch search, ResolvedName& r) {
  const std::string& dir = in.hostPath;
  r.hostDir = dir;
  r.lastComponent = last;
  r.hostPath = last.empty() ? dir : joinHost(dir, last);
  // A name that is a directory itself (a drive root, or one ending in "..").
  r.exists = last.empty();
  r.isDirectory = last.empty();
  if (last.empty() || hasWildcards(last)) return true;
  Entry e;
  if (int err = lookUp(host, in, last, search, &e)) {
    if (err != ENOENT) r.err = err;  // missing: created with the name as written
    return !e.directoryGone;
  }
  r.hostPath = joinHost(dir, e.name);
  r.lastComponent = e.name;
  // A link whose target cannot be resolved (it points at nothing yet)
  // counts as outside: creating or appending through it could write anywhere.
  std::string target;
  if (S_ISLNK(e.st.st_mode) &&
      (!followLink(r.hostPath, &target, &e.st) || !pathWithin(target, root.realPath))) {
    r.err = ENOENT;
    return true;
  }
  r.exists = true;
  r.isDirectory = S_ISDIR(e.st.st_mode);
  r.isRegular = S_ISREG(e.st.st_mode);
  r.size = static_cast<std::int64_t>(e.st.st_size);
  r.modified = e.st.st_mtime;
  r.permissions = e.st.st_mode & 07777;
  r.device = static_cast<std::uint64_t>(e.st.st_dev);
  r.inode = static_cast<std::uint64_t>(e.st.st_ino);
  return true;
}

// The directory part of a DOS name as written, up to and with its last
// separator (or its drive, or nothing for a bare name in the current
// directory), when the name ends in a plain component (not "." or ".."):
// names in one directory share it, and it is walked once per run. Nothing
// for any other name.
std::optional<std::string_view> directoryPart(std::string_view name, std::string_view* last) {
  std::size_t cut = name.find_last_of("\\/");
  if (cut == std::string_view::npos) cut = parseDosName(name).drive ? 1 : std::string_view::npos;
  *last = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (last->empty() || *last == "." || *last == ".." || badComponent(std::string(*last)))
    return std::nullopt;
  return name.substr(0, cut == std::string_view::npos ? 0 : cut + 1);
}

// One resolution; false when a directory the run knew has gone meanwhile.
bool resolveWithCache(Host& host, std::string_view name, CaseSearch search, ResolvedName& r) {
  std::string_view lastPart;
  const std::optional<std::string_view> prefix = directoryPart(name, &lastPart);
  NameCache& cache = host.names();
  if (const NameCache::KnownPrefix* known = prefix ? cache.prefix(*prefix) : nullptr)
    return resolveLast(host, known->root, known->directory, std::string(lastPart), search, r);
  const DosName n = parseDosName(name);
  Levels levels;
  if (!startLevels(host, n, levels)) {
    r.err = ENOENT;
    r.onDirectory = true;
    return true;
  }
  std::string last;
  if (!walkDirectories(host, n.path, search, levels, &last, r)) return true;
  if (prefix) cache.rememberPrefix(*prefix, {levels.front(), levels.back()});
  return resolveLast(host, levels.front(), levels.back(), last, search, r);
}

}  // namespace

const DirectoryListing* listedDirectory(Host& host, const std::string& hostDir) {
  if (const DirectoryListing* listing = host.names().listing(hostDir)) return listing;
  return listDirectory(host, hostDir) == 0 ? host.names().listing(hostDir) : nullptr;
}

char currentDrive(Host& host) {
  NameCache& cache = host.names();
  if (cache.currentDrive) return *cache.currentDrive;
  const std::string& cwd = cache.realPath(normalHostPath(host, host.workingDirectory()));
  char best = 'C';
  std::size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto mapped = host.environment(driveVariable(letter));
    if (!mapped || mapped->empty()) continue;
    const std::string& root = cache.realPath(normalHostPath(host, *mapped));
    if (pathWithin(cwd, root) && root.size() >= bestLength) {
      best = letter;
      bestLength = root.size();
    }
  }
  cache.currentDrive = best;
  return best;
}

namespace {
std::string findCurrentDosDirectory(Host& host);
}  // namespace

std::string currentDosDirectory(Host& host) {
  NameCache& cache = host.names();
  if (!cache.currentDirectory) cache.currentDirectory = findCurrentDosDirectory(host);
  return *cache.currentDirectory;
}

namespace {

// The current directory of the current drive, as currentDosDirectory gives it.
std::string findCurrentDosDirectory(Host& host) {
  const char drive = currentDrive(host);
  auto root = driveRoot(host, drive);
  if (!root) return "";
  NameCache& cache = host.names();
  const std::string& cwd = cache.realPath(normalHostPath(host, host.workingDirectory()));
  const std::string& realRoot = cache.realPath(*root);
  if (!pathWithin(cwd, realRoot) || cwd.size() == realRoot.size()) return "";
  std::string rest = cwd.substr(realRoot == "/" ? 1 : realRoot.size() + 1);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return rest;
}

}  // namespace

ResolvedName resolveDosName(Host& host, std::string_view name, CaseSearch search) {
  ResolvedName r;
  if (resolveWithCache(host, name, search, r)) return r;
  // A directory this run knew has gone: walk the name again from its root.
  host.names().forgetDirectories();
  r = ResolvedName{};
  resolveWithCache(host, name, search, r);
  return r;
}

bool hasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  if (pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return wildcardMatch(pattern.substr(0, pattern.size() - 2), name);
  // Iterative glob with one backtrack point.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || upperAscii(pattern[p]) == upperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool pathWithin(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string withDosExtension(std::string_view dosName, std::string_view extension) {
  const auto slash = dosName.find_last_of("\\:");
  const auto dot = dosName.rfind('.');
  const bool hasExtension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(dosName.substr(0, hasExtension ? dot : dosName.size())) + "." +
         std::string(extension);
}

}  // namespace kestrel
