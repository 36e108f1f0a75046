#include "host/guard_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/files.h"
#include "host/host.h"

namespace kestrel {

namespace {

constexpr std::int64_t kNapMs = 5;

}  // namespace

GuardFile::GuardFile(Host& host, const std::string& hostPath, std::int64_t waitMs) {
  fd_ = openRegularFile(host, hostPath, O_RDWR | O_CREAT, 0666);
  if (fd_ < 0) {
    err_ = errno;
    return;
  }
  if (int fault = host.faultFor(FileOp::Lock, hostPath)) {
    err_ = fault;
    return;
  }
  const std::int64_t deadline = host.monotonicMs() + waitMs;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      err_ = errno;
      return;
    }
    const std::int64_t now = host.monotonicMs();
    if (now >= deadline) return;
    host.sleepUntil(std::min(deadline, now + kNapMs));
  }
}

GuardFile::~GuardFile() {
  if (fd_ >= 0) close(fd_);  // the hold goes with the handle
}

}  // namespace kestrel
