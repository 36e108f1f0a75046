#include "host/lock_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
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
#include "host/heartbeat.h"
#include "host/host.h"
#include "host/lock_line.h"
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

/// The first bytes of the file, or the errno that failed the read.
int readProof(int fd, std::string* text) {
  char buf[kLockLineMost + 1];
  ssize_t n;
  do {
    n = pread(fd, buf, sizeof buf, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  text->assign(buf, static_cast<std::size_t>(n));
  return 0;
}

/// Whether nobody holds the proof lock of the file open at `fd`: Dead, or
/// Alive; nothing when the file went away meanwhile, Unknown when the
/// system can't tell.
std::optional<Holder> proofLockHolder(Host& host, int fd, const std::string& path) {
  struct flock range = oneByte(F_WRLCK, kProofByte);
  const int err = lockCall(host, fd, path, true, &range);
  if (lostRace(err)) return std::nullopt;
  if (err) return Holder::Unknown;
  return range.l_type == F_UNLCK ? Holder::Dead : Holder::Alive;
}

/// Judges the holder of the lock file open at `fd` (whose status is `st`)
/// by its line, which goes to `seen`; false when the file went away
/// meanwhile.
bool judgeHolder(Host& host, int fd, const struct stat& st, const std::string& path,
                 LockSeen& seen) {
  if (int err = readProof(fd, &seen.text)) {
    if (lostRace(err)) return false;
    seen.text.clear();
    return true;
  }
  const std::optional<LockLine> line = readLockLine(seen.text);
  // An empty lock (a DOS node), an earlier version's line, anything else:
  // no holder to test, and its age decides.
  if (!line) return true;
  seen.leaseSeconds = line->leaseSeconds;
  seen.token = line->token;
  const ThisSystem& here = thisSystem();
  // Another machine's line (another boot): its locks may not reach this
  // one, and its process numbers are not this machine's. The heartbeat
  // decides.
  if (here.boot.empty() || line->boot != here.boot) return true;
  if (line->pidNamespace != 0 && line->pidNamespace == here.pidNamespace && here.processesVisible) {
    // A process of this machine and namespace: gone, or its number now
    // another process's (started at another time), means the run is gone.
    const std::optional<std::uint64_t> start = processStart(line->pid);
    if (!start || *start != line->start) {
      seen.holder = Holder::Dead;
      return true;
    }
    seen.holder = Holder::Alive;
    return true;
  }
  // This machine, another PID namespace (a container) or one whose
  // processes /proc does not show, the file on the same device: the proof
  // lock meets ours.
  if (line->device == static_cast<std::uint64_t>(st.st_dev)) {
    std::optional<Holder> proof = proofLockHolder(host, fd, path);
    if (proof == Holder::Dead) {
      // A file system that gives each name of a file a node of its own
      // (some FUSE ones) shows the proof by the lock's name only once its
      // holder has taken it there, a moment after the link: asked again a
      // little later, a live holder holds it.
      const timespec moment{0, 100 * 1000 * 1000};
      nanosleep(&moment, nullptr);
      proof = proofLockHolder(host, fd, path);
    }
    if (!proof) return false;
    if (*proof != Holder::Unknown) seen.holder = *proof;
  }
  return true;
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

/// Where the lock file is to be made, when its name is free: no entry of
/// that name in any letter case, as this look at the board shows.
std::optional<ResolvedName> freeName(Host& host, std::string_view dosName) {
  // The run has just looked for the name (in this look): a listing made
  // for that look tells that no entry of it in any letter case stands
  // there, and the link below fails on one made since.
  ResolvedName r = resolveDosName(host, dosName, CaseSearch::ThisLookListed);
  // Refused by the drive rules (a link to nothing or out of the drive), or
  // gone between the look and the check of where it leads: not free.
  if (r.err == ENOENT && !r.onDirectory) return std::nullopt;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (r.exists) return std::nullopt;
  return r;
}

/// A file made at `r` only if the name is free, held open and guarded.
/// Nothing when the name is taken, or when the file made is gone again at
/// once.
std::optional<std::pair<FileSeen, int>> createHeld(Host& host, const ResolvedName& r) {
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

std::string besideLock(Host& host, const ResolvedName& r) {
  return (r.hostDir == "/" ? "" : r.hostDir) + "/" + temporaryName(host);
}

bool noHardLinks(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EXDEV || err == EMLINK;
}

/// Takes the proof lock and writes the line into the file open at `fd`
/// (on device `device`). Returns the line written, or "" when none could
/// be (a full disk): the age decides then.
std::string writeProof(Host& host, int fd, const std::string& path, std::uint64_t device,
                       int leaseSeconds) {
  LockLine line = ownLockLine(leaseSeconds);
  // Without its proof lock the line names no device, so no node tests a
  // lock this run does not hold.
  struct flock range = oneByte(F_WRLCK, kProofByte);
  line.device = lockCall(host, fd, path, false, &range) == 0 ? device : 0;
  const std::string text = lockLineText(line);
  if (host.faultFor(FileOp::Write, path)) return "";
  ssize_t n;
  do {
    n = pwrite(fd, text.data(), text.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(text.size())) return text;
  // A line cut short is no line.
  if (ftruncate(fd, 0) != 0) {
  }
  return "";
}

/// The lock is held through a handle of its own name from here on: a file
/// system that gives each name of a file its own node (some FUSE ones)
/// keeps a lock on the other name to that name. The line names the device
/// only when the proof lock is held through it.
void holdByName(Host& host, const std::string& hostPath, OwnLockFile& own) {
  const int named = openHostFile(host, hostPath, O_RDWR | O_NONBLOCK);
  if (named < 0) return;
  struct stat st;
  if (fstat(named, &st) != 0 || !seenOf(st).sameFile(own.file)) {
    close(named);
    return;
  }
  // Where the name shows the lock already (a local disk), the handle only
  // stays open: closing it now would tell every waiting node that the
  // lock file was written, and each of them would look at it.
  struct flock probe = oneByte(F_WRLCK, kProofByte);
  if (lockCall(host, named, hostPath, true, &probe) == 0 && probe.l_type != F_UNLCK) {
    own.named = named;
    return;
  }
  struct flock range = oneByte(F_WRLCK, kProofByte);
  if (lockCall(host, named, hostPath, false, &range) != 0) {
    close(named);
    return;
  }
  close(own.fd);
  own.fd = named;
}

/// What linking the made file into place gave.
enum class Linked { Yes, Taken, NoLinks };

/// Links the file at `temp` (open at `fd`) to `target` without replacing
/// anything. A link whose answer was lost (NFS) is known by the count of
/// the file's names.
Linked linkInPlace(Host& host, const std::string& temp, int fd, const std::string& target) {
  int err = host.faultFor(FileOp::Create, target);
  if (!err && link(temp.c_str(), target.c_str()) == 0) return Linked::Yes;
  if (!err) err = errno;
  // Taken, or this run's temporary file removed under it: a race lost.
  if (err == EEXIST || err == ENOENT) return Linked::Taken;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_nlink == 2) return Linked::Yes;
  if (noHardLinks(err)) return Linked::NoLinks;
  raiseErrno(err, err == ENOENT);
}

/// Links the file without a name open at `fd` to `target` without
/// replacing anything.
Linked linkUnnamed(Host& host, int fd, const std::string& target) {
  const std::string handle = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return Linked::Yes;
  const int err = errno;
  if (err == EEXIST) return Linked::Taken;
  if (noHardLinks(err)) return Linked::NoLinks;
  (void)host;
  raiseErrno(err, err == ENOENT);
}

}  // namespace

std::optional<FileSeen> createExclusive(Host& host, std::string_view dosName) {
  const std::optional<ResolvedName> r = freeName(host, dosName);
  if (!r) return std::nullopt;
  const auto made = createHeld(host, *r);
  if (!made) return std::nullopt;
  if (int err = closeFile(host, made->second)) raiseErrno(err);
  return made->first;
}

std::optional<OwnLockFile> takeLockFile(Host& host, std::string_view dosName, int leaseSeconds) {
  const std::optional<ResolvedName> r = freeName(host, dosName);
  if (!r) return std::nullopt;
  // The line and its proof lock go on a file of this run's own first,
  // which then gets the lock's name by a link: no node ever sees the lock
  // file without its line, and a run killed at any moment leaves no lock,
  // or one whose holder is plainly gone. The file has no name at all until
  // then where the system can make one so (O_TMPFILE: local disks); on a
  // share it has a temporary name, which a killed run may leave for the
  // sweep of left temporaries.
  if (int fault = host.faultFor(FileOp::Create, r->hostPath)) raiseErrno(fault, fault == ENOENT);
  std::string temp;
  OwnLockFile own;
  Linked linked = Linked::NoLinks;
  {
    SignalsHeld held;
    int fd = open(r->hostDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      raiseErrno(errno, errno == ENOENT);
    if (fd < 0) {
      temp = besideLock(host, *r);
      fd = openHostFile(host, temp, O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) {
        renewTemporaryName(host);
        return std::nullopt;  // left by a process of the same number: look again
      }
      if (fd < 0) raiseErrno(errno, errno == ENOENT);
      guardTemporary(temp);
    }
    auto dropMade = [&] {
      close(fd);
      if (!temp.empty()) unlink(temp.c_str());
      guardTemporary("");
    };
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const int err = errno;
      dropMade();
      raiseErrno(err);
    }
    own.file = seenOf(st);
    own.fd = fd;
    own.proof =
        writeProof(host, fd, temp.empty() ? r->hostPath : temp, own.file.device, leaseSeconds);
    try {
      linked = temp.empty() ? linkUnnamed(host, fd, r->hostPath)
                            : linkInPlace(host, temp, fd, r->hostPath);
    } catch (const RunFailure&) {
      dropMade();
      throw;
    }
    if (linked == Linked::Yes) guardLock(r->hostPath, identityOf(own.file));
    if (!temp.empty()) unlink(temp.c_str());
    guardTemporary("");
    if (linked != Linked::Yes) close(fd);
  }
  if (linked == Linked::Taken) return std::nullopt;
  if (linked == Linked::Yes) holdByName(host, r->hostPath, own);
  if (linked == Linked::NoLinks) {
    // A file system without hard links (some SMB and FUSE shares): the
    // lock is made at its name and its line written after, as before.
    const auto made = createHeld(host, *r);
    if (!made) return std::nullopt;
    own = OwnLockFile{made->first, made->second, ""};
    own.proof = writeProof(host, own.fd, r->hostPath, own.file.device, leaseSeconds);
  } else {
    host.names().added(r->hostDir, r->lastComponent);
  }
  startHeartbeat(own.fd);
  return own;
}

namespace {

/// The lock file at the name, open, with its status; nothing when the name
/// holds none (or it vanished meanwhile).
struct OpenLock {
  ResolvedName name;
  int fd = -1;
  struct stat st {};
};

std::optional<OpenLock> openLock(Host& host, std::string_view dosName, bool forWriting,
                                 bool* writable) {
  OpenLock lock;
  lock.name = resolveDosName(host, dosName);
  const ResolvedName& r = lock.name;
  if (r.err == ENOENT && !r.onDirectory) return std::nullopt;
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (!r.exists) return std::nullopt;
  if (writable) *writable = forWriting;
  int fd = -1;
  if (forWriting) {
    // Opened for writing, which a write lock needs; nothing is ever
    // written, so the file's time of last change stays as it is.
    fd = openHostFile(host, r.hostPath, O_RDWR | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
      if (writable) *writable = false;  // a lock file this user may not write
      forWriting = false;
    }
  }
  if (!forWriting) fd = openHostFile(host, r.hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (lostRace(errno)) return std::nullopt;
    raiseErrno(errno);
  }
  lock.fd = fd;
  if (fstat(fd, &lock.st) != 0) {
    // Deleted by another run since it was opened, on a file system that
    // keeps no deleted file open (or NFS): a race lost.
    const int err = errno;
    close(fd);
    if (lostRace(err)) return std::nullopt;
    raiseErrno(err);
  }
  if (!S_ISREG(lock.st.st_mode)) {
    close(fd);
    raiseErrno(EISDIR);
  }
  return lock;
}

LockSeen seenOfLock(const struct stat& st) {
  LockSeen seen;
  static_cast<FileSeen&>(seen) = seenOf(st);
  seen.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec);
  seen.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
  return seen;
}

}  // namespace

std::optional<LockSeen> lookAtLock(Host& host, std::string_view dosName) {
  const std::optional<OpenLock> lock = openLock(host, dosName, false, nullptr);
  if (!lock) return std::nullopt;
  ClosedAtEnd closer{lock->fd};
  LockSeen seen = seenOfLock(lock->st);
  if (!judgeHolder(host, lock->fd, lock->st, lock->name.hostPath, seen)) return std::nullopt;
  return seen;
}

bool lockStillOurs(Host& host, std::string_view dosName, const OwnLockFile& own) {
  const std::optional<OpenLock> lock = openLock(host, dosName, false, nullptr);
  if (!lock) return false;
  ClosedAtEnd closer{lock->fd};
  if (!seenOf(lock->st).sameFile(own.file)) return false;
  std::string text;
  if (int err = readProof(lock->fd, &text)) {
    if (lostRace(err)) return false;
    raiseErrno(err);
  }
  return text == own.proof;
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

/// Removes the lock file at the name when it is still `judged` with the
/// line `text`: the file is renamed to a name of this run's own, read
/// again there and compared, and only then deleted. A file that proves to
/// be another (a lock made meanwhile, and perhaps already judged alive by
/// its own holder) is linked back at the name, unless a newer lock stands
/// there already, and stays. In one step to the signal handler: the lock's
/// guard is dropped when it was this run's own. False when the name held
/// another file, or none.
bool removeJudged(Host& host, const ResolvedName& r, const FileSeen& judged,
                  const std::string& text) {
  const std::string aside = besideLock(host, r);
  {
    SignalsHeld signalsHeld;
    // Renamed aside and deleted there: one removal to the drive.
    int err = host.faultFor(FileOp::Remove, r.hostPath);
    if (!err) err = host.faultFor(FileOp::Rename, r.hostPath);
    if (!err && rename(r.hostPath.c_str(), aside.c_str()) != 0) err = errno;
    if (err == ENOENT && seenAtName(host, aside)) err = 0;  // an answer lost (NFS)
    if (err) {
      if (lostRace(err)) return false;
      raiseErrno(err);
    }
    guardTemporary(aside);
    std::string again;
    struct stat st {};
    const int fd = openHostFile(host, aside, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    bool same = false;
    if (fd >= 0) {
      same = fstat(fd, &st) == 0 && seenOf(st).sameFile(judged) && readProof(fd, &again) == 0 &&
             again == text;
      close(fd);
    }
    if (!same) {
      // Not the file judged: back at the name, without replacing a lock
      // made there since. Where links can't be made it is renamed back
      // only while the name is free.
      if (link(aside.c_str(), r.hostPath.c_str()) != 0 && noHardLinks(errno) &&
          !seenAtName(host, r.hostPath))
        rename(aside.c_str(), r.hostPath.c_str());
    }
    if (unlink(aside.c_str()) != 0 && !lostRace(errno)) {
      // It can't be deleted: it stays at its name, as a lock not removed.
      const int removeErr = errno;
      if (same && link(aside.c_str(), r.hostPath.c_str()) == 0) unlink(aside.c_str());
      guardTemporary("");
      raiseErrno(removeErr);
    }
    guardTemporary("");
    if (!same) return false;
    lockRemoved(identityOf(judged));
  }
  host.names().removed(r.hostDir);
  return true;
}

}  // namespace

GuardedRemoval removeGuarded(Host& host, std::string_view dosName,
                             const std::function<bool(const LockSeen&)>& shouldRemove,
                             std::int64_t waitMs) {
  bool guarded = true;
  const std::optional<OpenLock> lock = openLock(host, dosName, true, &guarded);
  if (!lock) return GuardedRemoval::Kept;
  const ResolvedName& r = lock->name;
  const int fd = lock->fd;
  ClosedAtEnd closer{fd};  // closing it gives the guard up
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
  if (!now || !now->sameFile(seenOf(lock->st))) return GuardedRemoval::Kept;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    if (lostRace(errno)) return GuardedRemoval::Kept;
    raiseErrno(errno);
  }
  LockSeen seen = seenOfLock(st);
  if (!judgeHolder(host, fd, st, r.hostPath, seen)) return GuardedRemoval::Kept;
  if (!shouldRemove(seen)) return GuardedRemoval::Kept;
  return removeJudged(host, r, seen, seen.text) ? GuardedRemoval::Removed : GuardedRemoval::Kept;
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
  // whose holder is alive and whose heartbeat goes on.
  Guard guard = Guard::Unavailable;
  try {
    guard = takeGuard(host, own.fd, r.hostPath, waitMs);
  } catch (const RunFailure&) {
  }
  if (guard == Guard::Gone) return false;
  const std::optional<FileSeen> now = seenAtName(host, r.hostPath);
  if (!now || !now->sameFile(own.file)) return false;
  return removeJudged(host, r, own.file, own.proof);
}

}  // namespace

bool releaseLockFile(Host& host, std::string_view dosName, OwnLockFile& own, std::int64_t waitMs) {
  if (own.fd < 0) return false;
  // The heartbeat ends before anything else: the handle it touches is
  // closed below.
  stopHeartbeat();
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
  if (own.named >= 0) close(own.named);
  own.named = -1;
  return removed;
}

void abandonLockFile(OwnLockFile& own) {
  stopHeartbeat();
  dropLockGuard();
  if (own.fd >= 0) close(own.fd);
  own.fd = -1;
  if (own.named >= 0) close(own.named);
  own.named = -1;
}

void dropLockGuard() {
  guardLock("");
}

void removeSetAsideLocks(Host& host, std::string_view dosName) {
  const ThisSystem& here = thisSystem();
  if (here.boot.empty() || here.pidNamespace == 0 || !here.processesVisible) return;
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err) return;
  const DirectoryListing* listing = listedDirectory(host, r.hostDir);
  if (!listing) return;
  std::vector<std::string> names;
  listing->forEachName([&](std::string_view name) {
    if (temporaryOwner(name)) names.emplace_back(name);
  });
  for (const std::string& name : names) {
    const std::string path = (r.hostDir == "/" ? "" : r.hostDir) + "/" + name;
    const int fd = openHostFile(host, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    std::string text;
    const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readProof(fd, &text) == 0;
    close(fd);
    if (!read) continue;
    const std::optional<LockLine> line = readLockLine(text);
    if (!line || line->boot != here.boot || line->pidNamespace != here.pidNamespace) continue;
    const std::optional<std::uint64_t> start = processStart(line->pid);
    if (start && *start == line->start) continue;  // its run is still there
    if (host.faultFor(FileOp::Remove, path) == 0) unlink(path.c_str());
  }
}

}  // namespace kestrel
