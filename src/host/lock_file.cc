#include "host/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/cleanup.h"
#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/host.h"

namespace kestrel {

namespace {

FileSeen seenOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

LockIdentity identityOf(const FileSeen& seen) {
  return {seen.device, seen.inode, seen.modified, seen.modifiedNs};
}

/// Takes the guard: a write lock on the whole of `fd`. The lock belongs to
/// the open file, not the process, where the system offers that (so it
/// holds against another handle of the same process too); it is released
/// when the handle is closed.
enum class Guard { Held, Unavailable, Busy, Gone };

Guard takeGuard(Host& host, int fd, const std::string& path, std::int64_t waitMs) {
  bool& openFileLocks = host.fileState().openFileLocks;
  const std::int64_t deadline = host.monotonicMs() + waitMs;
  for (;;) {
    int err = host.faultFor(FileOp::Lock, path);
    if (err == 0) {
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
      const int command = openFileLocks ? F_OFD_SETLK : F_SETLK;
#else
      const int command = F_SETLK;
#endif
      if (fcntl(fd, command, &whole) == 0) return Guard::Held;
      err = errno;
      if (err == EINVAL && openFileLocks) {
        openFileLocks = false;  // an older system: process-owned locks
        continue;
      }
    }
    switch (err) {
      case EINTR:
        continue;
      case EAGAIN:
      case EACCES:
        break;  // another run holds it
      case ENOLCK:
      case EOPNOTSUPP:
      case ENOSYS:
      case EINVAL:
        return Guard::Unavailable;  // no locks on this file system
      case ENOENT:
      case ESTALE:
        return Guard::Gone;
      default:
        raiseErrno(err);
    }
    const std::int64_t now = host.monotonicMs();
    if (now >= deadline) return Guard::Busy;
    host.sleepUntil(std::min(deadline, now + 5));
  }
}

}  // namespace

std::optional<FileSeen> createExclusive(Host& host, std::string_view dosName) {
  // The run has just looked for the name (in this look): a listing made
  // for that look tells that no other letter case of it stands there.
  ResolvedName r = resolveDosName(host, dosName, CaseSearch::ThisLook);
  // Refused by the drive rules (a link to nothing or out of the drive), or
  // gone between the look and the check of where it leads: not free.
  if (r.err == ENOENT && !r.onDirectory) return std::nullopt;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (r.exists) return std::nullopt;
  int fd, openErr = 0;
  FileSeen created;
  {
    // A signal between the create and the guard would leave the file behind.
    SignalsHeld held;
    fd = openHostFile(host, r.hostPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
      created = seenOf(st);
      guardLock(r.hostPath, identityOf(created));
    } else if (fd >= 0) {
      openErr = errno;
      close(fd);
      unlink(r.hostPath.c_str());
      fd = -1;
    } else {
      openErr = errno;
    }
  }
  if (fd < 0) {
    if (openErr == EEXIST) return std::nullopt;
    raiseErrno(openErr, openErr == ENOENT);
  }
  host.names().added(r.hostDir, r.lastComponent);
  if (int err = closeFile(host, fd)) raiseErrno(err);
  return created;
}

GuardedRemoval removeGuarded(Host& host, std::string_view dosName,
                             const std::function<bool(const FileSeen&)>& shouldRemove,
                             std::int64_t waitMs) {
  ResolvedName r = resolveDosName(host, dosName);
  // Gone between the look and the check of where it leads, or a link the
  // drive rules refuse: no lock file to remove.
  if (r.err == ENOENT && !r.onDirectory) return GuardedRemoval::Kept;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (!r.exists) return GuardedRemoval::Kept;
  // Opened for writing, which a write lock needs; nothing is ever written,
  // so the file's time of last change stays as it is.
  bool guarded = true;
  int fd = openHostFile(host, r.hostPath, O_RDWR | O_NONBLOCK);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    guarded = false;  // a lock file this user may not write: looked at unguarded
    fd = openHostFile(host, r.hostPath, O_RDONLY | O_NONBLOCK);
  }
  if (fd < 0) {
    if (errno == ENOENT || errno == ESTALE) return GuardedRemoval::Kept;
    raiseErrno(errno);
  }
  ClosedAtEnd closer{fd};  // closing it gives the guard up
  struct stat held;
  if (fstat(fd, &held) != 0) raiseErrno(errno);
  if (!S_ISREG(held.st_mode)) raiseErrno(EISDIR);
  if (guarded) {
    switch (takeGuard(host, fd, r.hostPath, waitMs)) {
      case Guard::Held:
      case Guard::Unavailable:
        break;
      case Guard::Busy:
        return GuardedRemoval::Busy;
      case Guard::Gone:
        return GuardedRemoval::Kept;
    }
  }
  // Under the guard: the name must still hold the file this handle holds.
  struct stat now;
  if (int fault = host.faultFor(FileOp::Stat, r.hostPath)) raiseErrno(fault);
  if (stat(r.hostPath.c_str(), &now) != 0) {
    if (errno == ENOENT || errno == ESTALE) return GuardedRemoval::Kept;
    raiseErrno(errno);
  }
  const FileSeen seen = seenOf(now);
  if (!seen.sameFile(seenOf(held)) || !shouldRemove(seen)) return GuardedRemoval::Kept;
  if (int fault = host.faultFor(FileOp::Remove, r.hostPath)) raiseErrno(fault);
  {
    // Deleting this run's own lock and dropping its guard are one step.
    SignalsHeld signalsHeld;
    if (unlink(r.hostPath.c_str()) != 0) {
      if (errno == ENOENT) return GuardedRemoval::Kept;
      raiseErrno(errno);
    }
    lockRemoved(identityOf(seen));
  }
  host.names().removed(r.hostDir);
  return GuardedRemoval::Removed;
}

void dropLockGuard() {
  guardLock("");
}

}  // namespace kestrel
