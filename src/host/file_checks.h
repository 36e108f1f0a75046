// Looking at host files without changing them: what a sysop's setup check
// needs to know about a path, and a read that leaves the access time alone.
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

/// The whole contents of a regular host file, opened without blocking and
/// without touching its access time where the file's owner allows it. A
/// FIFO, a device or a directory is refused (EISDIR for a directory,
/// EINVAL for the others). Returns 0 or an errno.
int readHostFile(Host& host, const std::string& hostPath, std::string* content);

/// A short description of an errno for the sysop ("No such file or directory").
std::string errnoText(int err);

}  // namespace kestrel
