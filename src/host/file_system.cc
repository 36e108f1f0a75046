#include "host/file_system.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>

namespace kestrel {

namespace {

struct KnownKind {
  unsigned long magic;
  const char* kind;
  bool shared;
};

// The magic numbers of statfs(2).
constexpr KnownKind kKinds[] = {
    {0xEF53, "ext4", false},
    {0x58465342, "XFS", false},
    {0x9123683E, "Btrfs", false},
    {0x01021994, "tmpfs", false},
    {0x2FC12FC1, "ZFS", false},
    {0x4d44, "FAT", false},
    {0x5346544e, "NTFS", false},
    {0x794c7630, "overlayfs", false},
    {0x6969, "NFS", true},
    {0xFF534D42, "SMB", true},
    {0xFE534D42, "SMB", true},
    {0x517B, "SMB", true},
    {0x65735546, "FUSE", true},
    {0x01161970, "GFS2", true},
    {0x7461636f, "OCFS2", true},
    {0x00c36400, "CephFS", true},
    {0x6B414653, "AFS", true},
    {0x01021997, "9p", true},
    {0xBACBACBC, "VirtualBox shared folder", true},
};

}  // namespace

bool hasMountOption(const std::string& options, const std::string& option) {
  std::size_t at = 0;
  while (at <= options.size()) {
    const std::size_t comma = options.find(',', at);
    const std::string word =
        options.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (option.back() == '=' ? word.rfind(option, 0) == 0 : word == option) return true;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return false;
}

FileSystemSeen fileSystemOf(const std::string& hostPath) {
  FileSystemSeen seen;
  struct statfs fs;
  if (statfs(hostPath.c_str(), &fs) == 0) {
    const unsigned long magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    for (const KnownKind& k : kKinds)
      if (k.magic == magic) {
        seen.kind = k.kind;
        seen.shared = k.shared;
      }
  }
  // The mount table's line for the file's device: its type and options.
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return seen;
  char device[32];
  std::snprintf(device, sizeof device, "%u:%u", major(st.st_dev), minor(st.st_dev));
  std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
  if (!table) return seen;
  char line[4096];
  while (std::fgets(line, sizeof line, table)) {
    // id parent maj:min root mount-point options [optional...] - type source super-options
    char id[32], parent[32], majMin[32], root[1024], point[1024], options[1024];
    if (std::sscanf(line, "%31s %31s %31s %1023s %1023s %1023s", id, parent, majMin, root, point,
                    options) != 6 ||
        std::strcmp(majMin, device) != 0)
      continue;
    const char* dash = std::strstr(line, " - ");
    char type[256] = "", source[1024] = "", super[2048] = "";
    if (dash) std::sscanf(dash + 3, "%255s %1023s %2047s", type, source, super);
    seen.type = type;
    seen.options = std::string(options) + (super[0] ? "," + std::string(super) : "");
    if (seen.type.rfind("fuse", 0) == 0) {
      seen.kind = "FUSE";
      seen.shared = true;
    } else if (seen.type.rfind("nfs", 0) == 0) {
      seen.kind = "NFS";
      seen.shared = true;
    } else if (seen.type == "cifs" || seen.type == "smb3") {
      seen.kind = "SMB";
      seen.shared = true;
    }
    break;
  }
  std::fclose(table);
  return seen;
}

}  // namespace kestrel
