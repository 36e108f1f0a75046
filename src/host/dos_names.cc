#include "host/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/ascii_text.h"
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
  return joined.empty() ? "/" : joined;
}

std::string joinHost(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::optional<std::string> driveRoot(Host& host, char letter) {
  auto mapped = host.environment(std::string("KESTREL_DRIVE_") + letter);
  if (mapped && !mapped->empty()) return normalHostPath(host, *mapped);
  if (letter == 'C') return normalHostPath(host, host.workingDirectory());
  return std::nullopt;
}

std::string realOrSame(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf)) return buf;
  return path;
}

bool within(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// Whether an existing entry, links followed, lies inside `realRoot`. A link
// whose target cannot be resolved (it points at nothing yet) counts as
// outside: creating or appending through it could write anywhere.
bool resolvesWithin(const std::string& path, const std::string& realRoot) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr && within(buf, realRoot);
}

// Looks `component` up in `dir`: an exact match first, otherwise the first
// entry in byte order that equals it when both are upper-cased.
int lookUp(Host& host, const std::string& dir, const std::string& component, std::string* found) {
  const std::string exact = joinHost(dir, component);
  if (int fault = host.faultFor(FileOp::Stat, exact)) return fault;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) {
    *found = component;
    return 0;
  }
  if (errno != ENOENT) return errno;
  if (int fault = host.faultFor(FileOp::List, dir)) return fault;
  DIR* d = opendir(dir.c_str());
  if (!d) return errno;
  const std::string want = upperCased(component);
  found->clear();
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (upperCased(name) == want && (found->empty() || name < *found)) *found = name;
  }
  closedir(d);
  return found->empty() ? ENOENT : 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool badComponent(const std::string& part) {
  if (part.size() > 255) return true;
  for (unsigned char c : part) {
    if (c < 32 || c == ':') return true;
  }
  return false;
}

}  // namespace

char currentDrive(Host& host) {
  const std::string cwd = realOrSame(normalHostPath(host, host.workingDirectory()));
  char best = 'C';
  std::size_t bestLength = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto mapped = host.environment(std::string("KESTREL_DRIVE_") + letter);
    if (!mapped || mapped->empty()) continue;
    const std::string root = realOrSame(normalHostPath(host, *mapped));
    if (within(cwd, root) && root.size() >= bestLength) {
      best = letter;
      bestLength = root.size();
    }
  }
  return best;
}

std::string currentDosDirectory(Host& host) {
  const char drive = currentDrive(host);
  auto root = driveRoot(host, drive);
  if (!root) return "";
  const std::string cwd = realOrSame(normalHostPath(host, host.workingDirectory()));
  const std::string realRoot = realOrSame(*root);
  if (!within(cwd, realRoot) || cwd.size() == realRoot.size()) return "";
  std::string rest = cwd.substr(realRoot == "/" ? 1 : realRoot.size() + 1);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return rest;
}

ResolvedName resolveDosName(Host& host, std::string_view name) {
  ResolvedName r;
  char drive = 0;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    drive = upperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  const bool driveGiven = drive != 0;
  const bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  // The current drive and directory matter only to a name that is relative
  // or has no drive; an absolute name with a drive needs neither.
  const char current = driveGiven && absolute ? 0 : currentDrive(host);
  if (!driveGiven) drive = current;
  auto root = driveRoot(host, drive);
  if (!root) {
    r.err = ENOENT;
    r.onDirectory = true;
    return r;
  }

  // Components below the drive's root, as host names.
  std::vector<std::string> below;
  if (!absolute) {
    const std::string cwd = realOrSame(normalHostPath(host, host.workingDirectory()));
    if (!driveGiven && !within(cwd, realOrSame(*root))) {
      // Started outside every drive (C mapped elsewhere): a bare name such as
      // DOOR.SYS still means the directory the program was started in, and
      // ".." stops there.
      root = cwd;
    } else if (drive == current) {
      for (const std::string& part : splitComponents(currentDosDirectory(host), '\\', '\\'))
        below.push_back(part);
    }
  }
  std::vector<std::string> parts = splitComponents(rest, '\\', '/');
  std::string dir = *root;
  for (const std::string& part : below) dir = joinHost(dir, part);

  // Walk all but the last component, each of which must be a directory.
  std::string last;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (badComponent(part)) {
      r.err = ENAMETOOLONG;
      return r;
    }
    const bool isLast = i + 1 == parts.size();
    if (part == ".") {
      if (isLast) last.clear();
      continue;
    }
    if (part == "..") {
      if (!below.empty()) below.pop_back();
      dir = *root;
      for (const std::string& p : below) dir = joinHost(dir, p);
      if (isLast) last.clear();
      continue;
    }
    if (isLast) {
      last = part;
      break;
    }
    std::string found;
    if (int err = lookUp(host, dir, part, &found)) {
      r.err = err;
      r.onDirectory = true;
      return r;
    }
    below.push_back(found);
    dir = joinHost(dir, found);
    if (!isDirectory(dir)) {
      r.err = ENOTDIR;
      r.onDirectory = true;
      return r;
    }
  }

  // No host name may lead outside the drive, links included.
  const std::string realRoot = realOrSame(*root);
  if (!within(realOrSame(dir), realRoot)) {
    r.err = ENOENT;
    r.onDirectory = true;
    return r;
  }
  r.hostDir = dir;
  if (last.empty()) {
    // The name is a directory itself (a drive root, or ends in "..").
    r.hostPath = dir;
    r.exists = true;
    return r;
  }
  r.lastComponent = last;
  if (hasWildcards(last)) {
    r.hostPath = joinHost(dir, last);
    return r;
  }
  std::string found;
  int err = lookUp(host, dir, last, &found);
  if (err == 0) {
    r.hostPath = joinHost(dir, found);
    r.lastComponent = found;
    r.exists = true;
    if (!resolvesWithin(r.hostPath, realRoot)) {
      r.exists = false;
      r.err = ENOENT;
    }
  } else if (err == ENOENT) {
    r.hostPath = joinHost(dir, last);
  } else {
    r.err = err;
  }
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

}  // namespace kestrel
