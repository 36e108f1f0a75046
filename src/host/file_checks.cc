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

LookedAtFile::LookedAtFile(Host& host, const std::string& hostPath)
    : host_(host), hostPath_(hostPath) {
  if ((err_ = host.faultFor(FileOp::Open, hostPath)) != 0) return;
  // O_NOATIME is refused (EPERM) on a file this user does not own.
  fd_ = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOATIME | O_CLOEXEC);
  if (fd_ < 0 && errno == EPERM) fd_ = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    err_ = errno;
    return;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0)
    err_ = errno;
  else if (S_ISDIR(st.st_mode))
    err_ = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err_ = EINVAL;
  else
    size_ = static_cast<std::int64_t>(st.st_size);
}

LookedAtFile::~LookedAtFile() {
  if (fd_ >= 0) close(fd_);
}

std::string_view LookedAtFile::next() {
  constexpr std::size_t kPiece = 65536;
  while (err_ == 0) {
    if ((err_ = host_.faultFor(FileOp::Read, hostPath_)) != 0) break;
    piece_.resize(kPiece);
    const ssize_t n = read(fd_, piece_.data(), kPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err_ = errno;
    if (n <= 0) break;
    return std::string_view(piece_).substr(0, static_cast<std::size_t>(n));
  }
  return {};
}

int compareHostFile(Host& host, const std::string& hostPath, std::string_view bytes, bool* same) {
  *same = false;
  LookedAtFile file(host, hostPath);
  if (file.error()) return file.error();
  if (file.size() != static_cast<std::int64_t>(bytes.size())) return 0;
  // Read to the end: a file that grew since its size was looked at shows
  // as more bytes than expected.
  std::size_t compared = 0;
  for (std::string_view piece; !(piece = file.next()).empty(); compared += piece.size()) {
    if (bytes.substr(compared, piece.size()) != piece) return 0;
    if (compared + piece.size() > bytes.size()) return 0;
  }
  if (file.error()) return file.error();
  *same = compared == bytes.size();
  return 0;
}

std::string errnoText(int err) {
  return std::strerror(err);
}

}  // namespace kestrel
