// Which file system holds a directory, and what that means for the lock.
#pragma once

#include <string>

namespace kestrel {

/// A file system as the system names it.
struct FileSystemSeen {
  std::string kind;     ///< "ext4", "tmpfs", "NFS", "SMB", "FUSE", ... ("" unknown)
  std::string type;     ///< the mount's type as the mount table gives it ("nfs4", "fuse.sshfs")
  std::string options;  ///< the mount's options and the file system's own ("" unknown)
  /// Shared between machines (NFS, SMB, FUSE and others that may be): what
  /// one machine's processes do is not told to another's.
  bool shared = false;
};

/// The file system of the host directory or file `hostPath`.
FileSystemSeen fileSystemOf(const std::string& hostPath);

/// Whether the comma-separated `options` hold `option` (a word, or a
/// "key=" prefix when it ends with "=").
bool hasMountOption(const std::string& options, const std::string& option);

}  // namespace kestrel
