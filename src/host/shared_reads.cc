#include "host/shared_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/files.h"
#include "host/host.h"

namespace kestrel {

bool byteLockedByOther(Host& host, int fd, std::int64_t offset) {
  if (host.faultFor(FileOp::Lock, "") != 0) return true;
  // A writer's lock is what keeps a reader out: a shared lock of our own,
  // only asked about, would be refused by it and by nothing else.
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(offset);
  probe.l_len = 1;
  if (::fcntl(fd, F_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

std::string bytesAt(Host& host, int fd, std::uint64_t offset, std::size_t size, int& err) {
  err = host.faultFor(FileOp::Read, "");
  if (err != 0) return {};
  std::string out(size, '\0');
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n =
        ::pread(fd, out.data() + total, size - total, static_cast<off_t>(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return {};
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  out.resize(total);
  return out;
}

std::optional<std::string> smallHostFile(Host& host, const std::string& hostPath, std::size_t limit,
                                         int& err) {
  const int fd = openRegularFile(host, hostPath, O_RDONLY);
  if (fd < 0) {
    err = errno;
    return std::nullopt;
  }
  ClosedAtEnd closed{fd};
  std::string bytes = bytesAt(host, fd, 0, limit + 1, err);
  if (err != 0) return std::nullopt;
  if (bytes.size() > limit) {
    err = EFBIG;
    return std::nullopt;
  }
  return bytes;
}

}  // namespace kestrel
