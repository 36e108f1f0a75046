// Looking at host files without changing them: what stands at a name, and
// what a sysop's setup check needs to know about a path.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// What stat(2) finds at a host path. Links are followed.
struct PathStatus {
  int err = 0;  ///< 0, or the errno of the look (ENOENT: nothing there)
  bool isDirectory = false;
  bool isRegular = false;
  std::int64_t size = 0;
  std::time_t modified = 0;
  bool exists() const { return err == 0; }
};
PathStatus pathStatus(Host& host, const std::string& hostPath);

/// 0 when this process may read (or write) the path, else the errno of
/// access(2): EACCES, EROFS, ENOENT ...
int accessError(Host& host, const std::string& hostPath, bool write);

/// What stands at a name.
enum class EntryKind {
  Missing,       ///< nothing (or the name cannot be resolved)
  File,          ///< a regular file, or a link to one
  Directory,     ///< a directory, or a link to one
  DanglingLink,  ///< a symbolic link to nothing, or out of its drive
  Other,         ///< a FIFO, a device or a socket
};
EntryKind entryKindOf(Host& host, std::string_view dosName);

/// A short description of an errno for the sysop ("No such file or directory").
std::string errnoText(int err);

}  // namespace kestrel
