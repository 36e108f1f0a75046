#include "host/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/host.h"

namespace kestrel {

PathStatus pathStatus(Host& host, const std::string& hostPath) {
  PathStatus s;
  if (int fault = host.faultFor(FileOp::Stat, hostPath)) {
    s.err = fault;
    return s;
  }
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) {
    s.err = errno;
    return s;
  }
  s.isDirectory = S_ISDIR(st.st_mode);
  s.isRegular = S_ISREG(st.st_mode);
  s.size = static_cast<std::int64_t>(st.st_size);
  s.modified = st.st_mtime;
  return s;
}

int accessError(Host& host, const std::string& hostPath, bool write) {
  if (int fault = host.faultFor(FileOp::Stat, hostPath)) return fault;
  return access(hostPath.c_str(), write ? W_OK : R_OK) == 0 ? 0 : errno;
}

int readHostFile(Host& host, const std::string& hostPath, std::string* content) {
  if (int fault = host.faultFor(FileOp::Open, hostPath)) return fault;
  // O_NOATIME is refused (EPERM) on a file this user does not own.
  int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOATIME | O_CLOEXEC);
  if (fd < 0 && errno == EPERM) fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  content->clear();
  char chunk[65536];
  while (err == 0) {
    if (int fault = host.faultFor(FileOp::Read, hostPath)) {
      err = fault;
      break;
    }
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    content->append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return err;
}

std::string errnoText(int err) {
  return std::strerror(err);
}

}  // namespace kestrel
