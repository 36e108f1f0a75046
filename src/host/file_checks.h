// Looking at host files without changing them: what stands at a name, and
// what a sysop's setup check needs to know about a path.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kestrel {

class Host;
struct ResolvedName;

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
/// What stands at a name already resolved.
EntryKind entryKindOf(Host& host, const ResolvedName& r);

/// A regular host file read a piece at a time, opened by the run's opener
/// (openRegularFile: without waiting, the access time kept, anything but a
/// regular file refused with EISDIR). However large the file, it costs one
/// piece.
class LookedAtFile {
 public:
  LookedAtFile(Host& host, const std::string& hostPath);
  ~LookedAtFile();
  LookedAtFile(const LookedAtFile&) = delete;
  LookedAtFile& operator=(const LookedAtFile&) = delete;

  /// 0, or the errno of the open or of the last read.
  int error() const { return err_; }
  /// The file's size when it was opened.
  std::int64_t size() const { return size_; }
  /// The next piece of the file; empty at its end or after a failure.
  std::string_view next();

 private:
  Host& host_;
  std::string hostPath_;
  int fd_ = -1;
  int err_ = 0;
  std::int64_t size_ = 0;
  std::string piece_;
};

/// A short description of an errno for the sysop ("No such file or directory").
std::string errnoText(int err);

}  // namespace kestrel
