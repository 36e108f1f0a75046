#include "setup/board_names.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/name_cache.h"
#include "setup/check_report.h"
#include "setup/quiet_host.h"

namespace kestrel {

// The DOS name of a host path, through the drive whose directory holds it
// most closely; "" when no drive does.
std::string dosNameOf(Host& host, const std::string& hostPath) {
  std::string best;
  std::size_t bestRoot = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const ResolvedName root = resolveDosName(host, std::string(1, letter) + ":\\");
    if (root.err || !pathWithin(hostPath, root.hostPath) || root.hostPath.size() < bestRoot)
      continue;
    const std::size_t below = root.hostPath == "/" ? 1 : root.hostPath.size() + 1;
    std::string rest = hostPath.size() > below ? hostPath.substr(below) : "";
    std::replace(rest.begin(), rest.end(), '/', '\\');
    best = std::string(1, letter) + ":\\" + rest;
    bestRoot = root.hostPath.size();
  }
  return best;
}

// Why a DOS name leads nowhere: the nearest directory on the way that is
// missing (or is a file), or a drive that is not mapped.
std::string whyUnreachable(Host& host, std::string_view name, const ResolvedName& r) {
  if (r.err == ENAMETOOLONG) return "not a name a drive can hold (too long, or a bad character)";
  if (!r.onDirectory && r.err == ENOENT)
    return "a link that leads to nothing, or out of its drive: remove it or name another file";
  if (!r.onDirectory) return "cannot be looked up: " + errnoText(r.err);
  const bool hasDrive = name.size() >= 2 && name[1] == ':';
  std::string_view prefix = name;
  for (;;) {
    const std::size_t sep = prefix.find_last_of("\\/");
    if (sep == std::string_view::npos || (hasDrive && sep <= 2)) break;
    prefix = prefix.substr(0, sep);
    const ResolvedName dir = resolveDosName(host, prefix);
    if (dir.err) continue;
    const PathStatus s = pathStatus(host, dir.hostPath);
    if (!s.exists()) {
      const std::string fix = mappingFix(host, name, false);
      return "would fail: directory " + boardText(prefix) + " is missing (" +
             hostText(dir.hostPath) + "): create it" +
             (fix.empty() ? ""
                          : ";\nor, if drive " + std::string(1, upperAscii(name[0])) +
                                ": is mapped one level off: " + fix);
    }
    if (!s.isDirectory)
      return boardText(prefix) + " is a file, not a directory (" + hostText(dir.hostPath) + ")";
    break;
  }
  if (hasDrive) {
    const char letter = upperAscii(name[0]);
    const ResolvedName root = resolveDosName(host, std::string(1, letter) + ":\\");
    if (root.err)
      return std::string("drive ") + letter + ": is not mapped: set " + driveVariable(letter);
  }
  return "a directory on the way is missing";
}

// When a DOS name leads nowhere under its drive's directory but would under
// the directory above it or one below it (a mapping one level off, the
// commonest slip), the drive variable to set, and to what; "" otherwise.
// The run's own name rules decide, on a host that sees the other mapping.
std::string mappingFix(Host& host, std::string_view name, bool mustExist) {
  const char letter = name.size() >= 2 && name[1] == ':' ? upperAscii(name[0]) : currentDrive(host);
  const ResolvedName root = resolveDosName(host, std::string(1, letter) + ":\\");
  if (root.err) return "";
  std::vector<std::string> candidates;
  if (root.hostPath != "/")
    candidates.push_back(
        root.hostPath.substr(0, std::max<std::size_t>(1, root.hostPath.find_last_of('/'))));
  constexpr std::size_t kMostLooked = 200;  // directories below the drive's, at most
  if (const DirectoryListing* listing = listedDirectory(host, root.hostPath)) {
    listing->forEachName([&](std::string_view entry) {
      if (candidates.size() > kMostLooked || entry == "." || entry == "..") return;
      const std::string below =
          (root.hostPath == "/" ? "" : root.hostPath) + "/" + std::string(entry);
      if (pathStatus(host, below).isDirectory) candidates.push_back(below);
    });
  }
  const std::string variable = driveVariable(letter);
  for (const std::string& candidate : candidates) {
    QuietHost other(host);
    other.setEnvironment(variable, candidate);
    const ResolvedName r = resolveDosName(other, name);
    if (r.err == 0 && (r.exists || !mustExist))
      return variable + "=" + hostText(candidate) + " (now " + hostText(root.hostPath) +
             "): " + boardText(name) + " is " + hostText(r.hostPath);
  }
  return "";
}

// The host path a DOS name was looked for at: where it leads, or where it
// would lead when a directory on the way is missing.
std::string triedPath(Host& host, std::string_view name) {
  const ResolvedName r = resolveDosName(host, name);
  if (!r.hostPath.empty() || name.size() < 3 || name[1] != ':') return r.hostPath;
  const ResolvedName root = resolveDosName(host, std::string(1, upperAscii(name[0])) + ":\\");
  std::string rest(name.substr(3));
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return (root.hostPath == "/" ? "" : root.hostPath) + "/" + rest;
}

// Why the run's opener refuses a name a run reads, or "": a FIFO, a device
// or a socket in a file's place, which it opens without waiting and refuses.
std::string refusedEntry(Host& host, std::string_view dosName) {
  if (entryKindOf(host, dosName) != EntryKind::Other) return "";
  return hostText(resolveDosName(host, dosName).hostPath) +
         " is not a regular file (a FIFO, a device or a socket): a run refuses it at once";
}

}  // namespace kestrel
