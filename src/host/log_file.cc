#include "host/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/host.h"

namespace kestrel {

namespace {

// Writes all of `bytes` at the end; 0 or the errno that stopped it.
int writeWhole(Host& host, int fd, const std::string& path, std::string_view bytes) {
  if (int fault = host.faultFor(FileOp::Write, path)) return fault;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int syncWithFault(Host& host, int fd, const std::string& path) {
  if (int fault = host.faultFor(FileOp::Sync, path)) return fault;
  return fsync(fd) == 0 ? 0 : errno;
}

// A new entry lasts only once its directory is on disk too.
void syncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

[[noreturn]] void failWith(int fd, int err) {
  close(fd);
  raiseErrno(err);
}

}  // namespace

void appendRecord(Host& host, std::string_view dosName, std::string_view record) {
  const ResolvedName r = resolveDosName(host, dosName, CaseSearch::OwnOutput);
  if (r.err) raiseErrno(r.err, r.onDirectory);
  const int fd = openRegularFile(host, r, O_RDWR | O_APPEND | O_CREAT, 0666);
  // Creating a file, "not found" can only mean a directory on the way.
  if (fd < 0) raiseErrno(errno, errno == ENOENT);
  if (!r.exists) host.names().added(r.hostDir, r.lastComponent);
  struct stat st;
  if (fstat(fd, &st) != 0) failWith(fd, errno);
  std::string bytes;
  if (st.st_size > 0) {
    char last = '\n';
    if (pread(fd, &last, 1, st.st_size - 1) != 1) failWith(fd, errno ? errno : EIO);
    if (last != '\n') bytes += '\n';
  }
  bytes += record;
  if (int err = writeWhole(host, fd, r.hostPath, bytes)) {
    // What went in before the failure is taken back off: the next append
    // must not find half a record.
    // If even that fails, the line stays torn, and the next append starts
    // on a line of its own.
    if (ftruncate(fd, st.st_size) != 0) errno = 0;
    failWith(fd, err);
  }
  if (int err = syncWithFault(host, fd, r.hostPath)) failWith(fd, err);
  if (int err = closeFile(host, fd)) raiseErrno(err);
  if (!r.exists) syncDirectory(r.hostDir);
}

LogFile::LogFile(Host& host, std::string_view dosName) : host_(host) {
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err == ENOENT && !r.onDirectory) return;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (!r.exists) return;
  hostPath_ = r.hostPath;
  fd_ = openRegularFile(host, hostPath_, O_RDONLY);
  if (fd_ < 0) {
    if (errno == ENOENT) return;  // gone since the look
    raiseErrno(errno);
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) {
    const int err = errno;
    close(fd_);
    fd_ = -1;
    raiseErrno(err);
  }
  size_ = st.st_size;
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
}

LogFile::~LogFile() {
  if (fd_ >= 0) close(fd_);
}

std::size_t LogFile::readAt(std::int64_t position, char* buffer, std::size_t count) {
  if (fd_ < 0) return 0;
  if (int fault = host_.faultFor(FileOp::Read, hostPath_)) raiseErrno(fault);
  ssize_t n;
  do {
    n = pread(fd_, buffer, count, position);
  } while (n < 0 && errno == EINTR);
  if (n < 0) raiseErrno(errno);
  return static_cast<std::size_t>(n);
}

}  // namespace kestrel
