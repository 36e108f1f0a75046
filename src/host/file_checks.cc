#include "host/file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/dos_names.h"
#include "host/files.h"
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

EntryKind entryKindOf(Host& host, std::string_view dosName) {
  return entryKindOf(host, resolveDosName(host, dosName));
}

EntryKind entryKindOf(Host& host, const ResolvedName& r) {
  // A link the drive rules refuse (to nothing, or out of the drive) comes
  // back from resolution as a name not found; its entry is still there.
  const bool refusedLink = r.err == ENOENT && !r.onDirectory && !r.hostPath.empty();
  if ((!refusedLink && (r.err || !r.exists)) || host.faultFor(FileOp::Stat, r.hostPath))
    return EntryKind::Missing;
  struct stat st;
  if (refusedLink || stat(r.hostPath.c_str(), &st) != 0) {
    struct stat link;
    const bool isLink = lstat(r.hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    return isLink ? EntryKind::DanglingLink : EntryKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return S_ISDIR(st.st_mode) ? EntryKind::Directory : EntryKind::Other;
}

LookedAtFile::LookedAtFile(Host& host, const std::string& hostPath)
    : host_(host), hostPath_(hostPath) {
  fd_ = openRegularFile(host, hostPath, O_RDONLY);
  if (fd_ < 0) {
    err_ = errno;
    return;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0)
    err_ = errno;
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

std::string errnoText(int err) {
  return std::strerror(err);
}

}  // namespace kestrel
