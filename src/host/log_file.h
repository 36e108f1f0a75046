// Files that grow by whole records at their end: appended under the board's
// lock, read back from either end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// Appends one record (a text that ends in a line feed) to the file at
/// `dosName`, creating it when it is missing. The record goes in one
/// write, and the file is flushed to disk before this returns. When the
/// file does not end in a line feed (a line torn by a crash or a full
/// disk), a line feed goes first, so the torn line stays a line of its own
/// and never spoils this one. The file must be a regular file. Failures
/// raise RunFailure; a write that fails part-way is cut back off the file.
void appendRecord(Host& host, std::string_view dosName, std::string_view record);

/// A log file opened for reading at any position. A file that does not
/// exist reads as empty; one that cannot be opened, or is no regular file,
/// raises RunFailure.
class LogFile {
 public:
  LogFile(Host& host, std::string_view dosName);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  /// The file's size when it was opened.
  std::int64_t size() const { return size_; }
  /// Whether the file exists, and which file it is (device and inode).
  bool exists() const { return fd_ >= 0; }
  std::uint64_t device() const { return device_; }
  std::uint64_t inode() const { return inode_; }
  /// Reads up to `count` bytes at `position`, fewer at the end of the file.
  std::size_t readAt(std::int64_t position, char* buffer, std::size_t count);

 private:
  Host& host_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::uint64_t device_ = 0, inode_ = 0;
  std::string hostPath_;
};

}  // namespace kestrel
