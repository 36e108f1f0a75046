#include "host/lock_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/cleanup.h"
#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/host.h"
#include "host/run_failure.h"
#include "host/temporaries.h"

namespace kestrel {

namespace {

FileSeen seenOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

LockIdentity identityOf(const FileSeen& seen) {
  return {seen.device, seen.inode};
}

/// The guard's byte, and the byte whose lock proves the holder alive.
constexpr off_t kGuardByte = 0;
constexpr off_t kProofByte = 1;

/// A lock on one byte of the file.
struct flock oneByte(short type, off_t at) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = at;
  range.l_len = 1;
  return range;
}

bool lostRace(int err) {
  return err == ENOENT || err == ESTALE;
}

bool noLocksHere(int err) {
  return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL;
}

/// fcntl with a lock owned by the open file, not the process, where the
/// system offers that (so it holds against another handle of the same
/// process too, and closing another handle does not drop it). Returns 0 or
/// the errno.
int lockCall(Host& host, int fd, const std::string& path, bool test, struct flock* range) {
  bool& openFileLocks = host.fileState().openFileLocks;
  if (int fault = host.faultFor(FileOp::Lock, path)) return fault;
  for (;;) {
#ifdef F_OFD_SETLK
    const int command =
        openFileLocks ? (test ? F_OFD_GETLK : F_OFD_SETLK) : (test ? F_GETLK : F_SETLK);
#else
    const int command = test ? F_GETLK : F_SETLK;
#endif
    if (openFileLocks) range->l_pid = 0;
    if (fcntl(fd, command, range) == 0) return 0;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EINVAL && openFileLocks) {
      openFileLocks = false;  // an older system: process-owned locks
      continue;
    }
    return err;
  }
}

/// Takes the guard: a write lock on byte 0 of `fd`, released when the
/// handle is closed.
enum class Guard { Held, Unavailable, Busy, Gone };

Guard takeGuard(Host& host, int fd, const std::string& path, std::int64_t waitMs) {
  const std::int64_t deadline = host.monotonicMs() + waitMs;
  for (;;) {
    struct flock range = oneByte(F_WRLCK, kGuardByte);
    const int err = lockCall(host, fd, path, false, &range);
    if (err == 0) return Guard::Held;
    if (noLocksHere(err)) return Guard::Unavailable;  // no locks on this file system
    if (lostRace(err)) return Guard::Gone;
    if (err != EAGAIN && err != EACCES) raiseErrno(err);
    // Another process holds it.
    const std::int64_t now = host.monotonicMs();
    if (now >= deadline) return Guard::Busy;
    host.sleepUntil(std::min(deadline, now + 5));
  }
}

constexpr std::string_view kProofStart = "KESTREL lock of process ";
constexpr std::string_view kProofMachine = " on ";
constexpr std::size_t kProofMost = 128;

std::string proofLine() {
  return std::string(kProofStart) + std::to_string(getpid()) + std::string(kProofMachine) +
         machineName() + "\r\n";
}

/// The machine named by a complete proof line, or "" when `text` is none.
std::string proofMachine(std::string_view text) {
  if (text.substr(0, kProofStart.size()) != kProofStart || text.size() < 2 ||
      text.substr(text.size() - 2) != "\r\n")
    return "";
  text = text.substr(kProofStart.size(), text.size() - kProofStart.size() - 2);
  const std::size_t on = text.find(kProofMachine);
  if (on == 0 || on == std::string_view::npos) return "";
  for (char c : text.substr(0, on))
    if (c < '0' || c > '9') return "";
  return std::string(text.substr(on + kProofMachine.size()));
}

/// The first bytes of the file, or the errno that failed the read.
int readProof(int fd, std::string* text) {
  char buf[kProofMost];
  ssize_t n;
  do {
    n = pread(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  text->assign(buf, static_cast<std::size_t>(n));
  return 0;
}

/// The holder of the lock file open at `fd`; nothing when the file went
/// away meanwhile.
std::optional<Holder> holderOf(Host& host, int fd, const std::string& path) {
  std::string text;
  if (int err = readProof(fd, &text)) {
    if (lostRace(err)) return std::nullopt;
    return Holder::Unknown;
  }
  // Only a line of this machine is tested: a shared drive may not pass one
  // machine's locks on to another, and a line whose lock can't be seen
  // would then look dead while its run goes on.
  if (text.empty() || proofMachine(text) != machineName()) return Holder::Unknown;
  struct flock range = oneByte(F_WRLCK, kProofByte);
  const int err = lockCall(host, fd, path, true, &range);
  if (lostRace(err)) return std::nullopt;
  if (err) return Holder::Unknown;
  return range.l_type == F_UNLCK ? Holder::Dead : Holder::Alive;
}

/// Whether a line of the system's table of locks (/proc/locks, or a
/// "lock:" line of a handle's fdinfo) holds `file` ("maj:min:inode") from
/// byte 0; its process, when the line names one, goes to `pid`.
bool locksFromStart(const char* line, const char* file, long* pid) {
  if (std::strstr(line, "->")) return false;  // a waiter, not a holder
  const char* at = std::strchr(line, ':');
  if (!at) return false;
  char kind[16], mode[16], access[16], name[64], from[32];
  long owner = 0;
  if (std::sscanf(at + 1, " %15s %15s %15s %ld %63s %31s", kind, mode, access, &owner, name,
                  from) != 6)
    return false;
  if (std::strcmp(name, file) != 0 || std::strcmp(from, "0") != 0) return false;
  *pid = owner;
  return true;
}

/// The process that holds a lock over byte 0 of the file `st`. A lock that
/// belongs to an open file carries no process in fcntl's answer, nor in the
/// system's table on older kernels: then the handles of the processes this
/// user may look at are searched for it. 0 when it can't be told.
long lockOwnerFromTable(const struct stat& st) {
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  char line[256];
  long pid = 0;
  if (std::FILE* table = std::fopen("/proc/locks", "re")) {
    long owner = 0;
    while (pid <= 0 && std::fgets(line, sizeof line, table))
      if (locksFromStart(line, file, &owner)) pid = owner;
    std::fclose(table);
  }
  if (pid > 0) return pid;
  DIR* processes = opendir("/proc");
  if (!processes) return 0;
  while (pid <= 0) {
    const dirent* p = readdir(processes);
    if (!p) break;
    const long candidate = std::strtol(p->d_name, nullptr, 10);
    if (candidate <= 0 || candidate == getpid()) continue;
    const std::string fdinfo = "/proc/" + std::string(p->d_name) + "/fdinfo";
    DIR* handles = opendir(fdinfo.c_str());
    if (!handles) continue;
    while (pid <= 0) {
      const dirent* h = readdir(handles);
      if (!h) break;
      if (h->d_name[0] == '.') continue;
      std::FILE* info = std::fopen((fdinfo + "/" + h->d_name).c_str(), "re");
      if (!info) continue;
      long owner = 0;
      while (std::fgets(line, sizeof line, info))
        if (std::strncmp(line, "lock:", 5) == 0 && locksFromStart(line + 5, file, &owner)) {
          pid = candidate;
          break;
        }
      std::fclose(info);
    }
    closedir(handles);
  }
  closedir(processes);
  return pid;
}

/// A file made only if the name is free, held open. Nothing when the name
/// is taken, or when the file made is gone again at once.
std::optional<std::pair<FileSeen, int>> createHeld(Host& host, std::string_view dosName) {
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
    fd = openHostFile(host, r.hostPath, O_RDWR | O_CREAT | O_EXCL, 0666);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
      created = seenOf(st);
      guardLock(r.hostPath, identityOf(created));
    } else if (fd >= 0) {
      openErr = errno;
      close(fd);
      // Deleted by another run at once (a file system that keeps no
      // deleted file open answers so): not this run's to delete.
      if (lostRace(openErr)) return std::nullopt;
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
  return std::make_pair(created, fd);
}

}  // namespace

std::optional<FileSeen> createExclusive(Host& host, std::string_view dosName) {
  const auto made = createHeld(host, dosName);
  if (!made) return std::nullopt;
  if (int err = closeFile(host, made->second)) raiseErrno(err);
  return made->first;
}

std::optional<OwnLockFile> takeLockFile(Host& host, std::string_view dosName) {
  const auto made = createHeld(host, dosName);
  if (!made) return std::nullopt;
  OwnLockFile own{made->first, made->second, ""};
  // The proof lock first, then the line: a line is never found without
  // its lock while the run lives.
  const std::string hostPath = resolveDosName(host, dosName).hostPath;
  struct flock range = oneByte(F_WRLCK, kProofByte);
  if (lockCall(host, own.fd, hostPath, false, &range) != 0) return own;
  const std::string line = proofLine();
  if (int fault = host.faultFor(FileOp::Write, hostPath)) {
    (void)fault;
    return own;
  }
  ssize_t n;
  do {
    n = pwrite(own.fd, line.data(), line.size(), 0);
  } while (n < 0 && errno == EINTR);
  // A line cut short (a full disk) is no proof: the age decides then.
  if (n == static_cast<ssize_t>(line.size())) own.proof = line;
  return own;
}

std::optional<LockSeen> lookAtLock(Host& host, std::string_view dosName) {
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err == ENOENT && !r.onDirectory) return std::nullopt;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (!r.exists) return std::nullopt;
  const int fd = openHostFile(host, r.hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (lostRace(errno)) return std::nullopt;
    raiseErrno(errno);
  }
  ClosedAtEnd closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (lostRace(errno)) return std::nullopt;
    raiseErrno(errno);
  }
  if (!S_ISREG(st.st_mode)) raiseErrno(EISDIR);
  LockSeen seen;
  static_cast<FileSeen&>(seen) = seenOf(st);
  const std::optional<Holder> holder = holderOf(host, fd, r.hostPath);
  if (!holder) return std::nullopt;
  seen.holder = *holder;
  return seen;
}

GuardHolder guardHolder(Host& host, std::string_view dosName) {
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err || !r.exists) return {};
  const int fd = openHostFile(host, r.hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  ClosedAtEnd closer{fd};
  struct flock range = oneByte(F_WRLCK, kGuardByte);
  if (lockCall(host, fd, r.hostPath, true, &range) != 0 || range.l_type == F_UNLCK) return {};
  GuardHolder holder{true, range.l_pid > 0 ? static_cast<long>(range.l_pid) : 0};
  struct stat st;
  if (holder.pid == 0 && fstat(fd, &st) == 0) holder.pid = lockOwnerFromTable(st);
  return holder;
}

namespace {

/// Deletes the file at `hostPath` and drops the signal guard when it is
/// this run's, in one step. False when it was gone already.
bool unlinkLock(Host& host, const ResolvedName& r, const FileSeen& seen) {
  {
    // Deleting this run's own lock and dropping its guard are one step.
    SignalsHeld signalsHeld;
    const int fault = host.faultFor(FileOp::Remove, r.hostPath);
    if (fault || unlink(r.hostPath.c_str()) != 0) {
      const int err = fault ? fault : errno;
      if (lostRace(err)) return false;
      raiseErrno(err);
    }
    lockRemoved(identityOf(seen));
  }
  host.names().removed(r.hostDir);
  return true;
}

/// The file at the name now; nothing when the name holds none any more.
std::optional<FileSeen> seenAtName(Host& host, const std::string& hostPath) {
  const int fault = host.faultFor(FileOp::Stat, hostPath);
  struct stat now;
  if (fault || stat(hostPath.c_str(), &now) != 0) {
    const int err = fault ? fault : errno;
    if (lostRace(err)) return std::nullopt;
    raiseErrno(err);
  }
  return seenOf(now);
}

}  // namespace

GuardedRemoval removeGuarded(Host& host, std::string_view dosName,
                             const std::function<bool(const LockSeen&)>& shouldRemove,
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
    if (lostRace(errno)) return GuardedRemoval::Kept;
    raiseErrno(errno);
  }
  ClosedAtEnd closer{fd};  // closing it gives the guard up
  struct stat held;
  if (fstat(fd, &held) != 0) {
    // Deleted by another run since it was opened, on a file system that
    // keeps no deleted file open (or NFS): a race lost.
    if (lostRace(errno)) return GuardedRemoval::Kept;
    raiseErrno(errno);
  }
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
  const std::optional<FileSeen> now = seenAtName(host, r.hostPath);
  if (!now || !now->sameFile(seenOf(held))) return GuardedRemoval::Kept;
  LockSeen seen;
  static_cast<FileSeen&>(seen) = *now;
  const std::optional<Holder> holder = holderOf(host, fd, r.hostPath);
  if (!holder) return GuardedRemoval::Kept;
  seen.holder = *holder;
  if (!shouldRemove(seen)) return GuardedRemoval::Kept;
  return unlinkLock(host, r, seen) ? GuardedRemoval::Removed : GuardedRemoval::Kept;
}

namespace {

/// Deletes this run's own lock file, when the name still holds it.
bool removeOwn(Host& host, std::string_view dosName, const OwnLockFile& own, std::int64_t waitMs) {
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err == ENOENT && !r.onDirectory) return false;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (!r.exists) return false;
  // The guard is taken on the run's own handle, which holds the proof too:
  // where locks belong to the process, another handle's close would drop
  // both. Past the wait, or when the lock call fails, the file is deleted
  // all the same: only a process that is no KESTREL run, or a run stopped
  // while it looks, holds the guard that long, and no run breaks a lock
  // whose holder is alive and which is not stale.
  Guard guard = Guard::Unavailable;
  try {
    guard = takeGuard(host, own.fd, r.hostPath, waitMs);
  } catch (const RunFailure&) {
  }
  if (guard == Guard::Gone) return false;
  const std::optional<FileSeen> now = seenAtName(host, r.hostPath);
  if (!now || !now->sameFile(own.file)) return false;
  std::string text;
  if (!own.proof.empty() && (readProof(own.fd, &text) != 0 || text != own.proof)) return false;
  return unlinkLock(host, r, *now);
}

}  // namespace

bool releaseLockFile(Host& host, std::string_view dosName, OwnLockFile& own, std::int64_t waitMs) {
  if (own.fd < 0) return false;
  // A failure leaves the handle open, so that the run's failure ending can
  // try once more.
  // A look that fails finds nothing as well, and a lock left behind keeps
  // every other node waiting until it goes stale: look once more.
  const bool removed =
      removeOwn(host, dosName, own, waitMs) || removeOwn(host, dosName, own, waitMs);
  // The guard goes first: once the handle is closed, the inode it names
  // may be given to another file.
  dropLockGuard();
  close(own.fd);
  own.fd = -1;
  return removed;
}

void dropLockGuard() {
  guardLock("");
}

}  // namespace kestrel
