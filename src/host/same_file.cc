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

std::optional<HostFileKey> hostFileKey(Host& host, std::string_view dosName) {
  // Every output is compared with every input in one look at the board:
  // one listing of a directory tells for all of them what is missing.
  return hostFileKey(host, resolveDosName(host, dosName, CaseSearch::ThisLook));
}

std::optional<HostFileKey> hostFileKey(Host& host, const ResolvedName& r) {
  if (r.err) return std::nullopt;
  // The resolution looked at the file already (links followed).
  if (r.exists && !r.isDirectory) return HostFileKey{true, r.device, r.inode, std::string()};
  // Not there yet: a run creates the name in capitals.
  const auto id = identityOf(host, r.exists ? r.hostPath : r.hostDir);
  if (!id) return std::nullopt;
  return HostFileKey{r.exists, static_cast<std::uint64_t>(id->device),
                     static_cast<std::uint64_t>(id->inode),
                     r.exists ? std::string() : upperCased(r.lastComponent)};
}

}  // namespace kestrel
