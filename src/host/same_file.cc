#include "host/same_file.h"

#include <sys/stat.h>

#include <optional>

#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/host.h"

namespace kestrel {

namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(Host& host, const std::string& hostPath) {
  if (host.faultFor(FileOp::Stat, hostPath) != 0) return std::nullopt;
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

}  // namespace

bool sameHostFile(Host& host, std::string_view a, std::string_view b) {
  // Every output is compared with every input in one look at the board:
  // one listing of a directory tells for all of them what is missing.
  const ResolvedName first = resolveDosName(host, a, CaseSearch::ThisLook);
  const ResolvedName second = resolveDosName(host, b, CaseSearch::ThisLook);
  if (first.err || second.err) return false;
  if (first.exists != second.exists) return false;
  if (first.exists) {
    const auto one = identityOf(host, first.hostPath);
    return one && one == identityOf(host, second.hostPath);
  }
  // Neither is there yet: a run creates the name in capitals.
  const auto dir = identityOf(host, first.hostDir);
  return dir && dir == identityOf(host, second.hostDir) &&
         upperCased(first.lastComponent) == upperCased(second.lastComponent);
}

}  // namespace kestrel
