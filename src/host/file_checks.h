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

/// A regular host file read a piece at a time, opened without blocking and
/// without touching its access time where the file's owner allows it. A
/// FIFO, a device or a directory is refused (EISDIR for a directory,
/// EINVAL for the others). However large the file, it costs one piece.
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

/// Whether a regular host file holds exactly `bytes`, read as LookedAtFile
/// reads it. Returns 0 or the errno that kept it from being read.
int compareHostFile(Host& host, const std::string& hostPath, std::string_view bytes, bool* same);

/// A short description of an errno for the sysop ("No such file or directory").
std::string errnoText(int err);

}  // namespace kestrel
