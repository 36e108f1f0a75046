#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <set>

#include "host/ascii_text.h"
#include "host/cleanup.h"
#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/host.h"
#include "host/run_failure.h"

namespace kestrel {

namespace {

ResolvedName resolveOrRaise(Host& host, std::string_view dosName,
                            CaseSearch search = CaseSearch::Fresh) {
  ResolvedName r = resolveDosName(host, dosName, search);
  if (r.err) raiseErrno(r.err, r.onDirectory);
  return r;
}

int openWithFault(Host& host, const std::string& path, int flags, mode_t mode = 0) {
  if (int fault = host.faultFor(flags & O_CREAT ? FileOp::Create : FileOp::Open, path)) {
    errno = fault;
    return -1;
  }
  // Reading leaves the access time alone where the owner allows it, so that
  // looking at the board (kestrel --check) changes nothing on it.
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | (reading ? O_NOATIME : 0), mode);
    if (fd < 0 && reading && errno == EPERM) fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Every file the run reads, and the error log it appends to, must be a
// regular file. It is opened without blocking, so that a FIFO or a device in
// its place cannot hold the run (and the board's lock) in open(); anything
// that is not a regular file is then refused as a directory is.
int openRegular(Host& host, const std::string& path, int flags, mode_t mode = 0) {
  const int fd = openWithFault(host, path, flags | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    // A FIFO without a reader, a socket or a device without its driver.
    if (errno == ENXIO) errno = EISDIR;
    return -1;
  }
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = EISDIR;
  if (err == 0) return fd;
  close(fd);
  errno = err;
  return -1;
}

int closeWithFault(Host& host, int fd) {
  int fault = host.faultFor(FileOp::Close, "");
  int rc = close(fd);  // the handle is released even when the close is failed
  if (fault) return fault;
  return rc == 0 ? 0 : errno;
}

// Writes the pieces one after another in as few calls as the system allows.
int writeAll(Host& host, int fd, const std::string& path,
             std::initializer_list<std::string_view> pieces) {
  if (int fault = host.faultFor(FileOp::Write, path)) return fault;
  std::vector<iovec> rest;
  for (std::string_view piece : pieces) {
    if (!piece.empty()) rest.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  std::size_t first = 0;
  while (first < rest.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
    ssize_t n = writev(fd, rest.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (auto done = static_cast<std::size_t>(n); first < rest.size() && done > 0;) {
      iovec& v = rest[first];
      const std::size_t step = std::min(done, v.iov_len);
      v.iov_base = static_cast<char*>(v.iov_base) + step;
      v.iov_len -= step;
      done -= step;
      if (v.iov_len == 0) ++first;
    }
  }
  return 0;
}

FileSeen seenOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

/// Closes a handle when it goes out of scope.
struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() { close(fd); }
};

/// This machine's name as it stands in temporary file names: letters,
/// digits, dots and hyphens only.
const std::string& machineName() {
  static const std::string name = [] {
    char buf[256] = {};
    std::string n = gethostname(buf, sizeof buf - 1) == 0 ? buf : "";
    for (char& c : n) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-';
      if (!plain) c = '_';
    }
    return n.empty() ? std::string("unknown") : n.substr(0, 64);
  }();
  return name;
}

constexpr std::string_view kTemporaryPrefix = ".kestrel-";
constexpr std::string_view kTemporarySuffix = ".tmp";

/// The writer of a temporary file, read from its name: ".kestrel-<machine>-
/// <pid>-<n>.tmp", or ".kestrel-<pid>-<n>.tmp" as earlier versions named it
/// (machine unknown).
struct TemporaryOwner {
  std::optional<std::string> machine;
  long pid = 0;
};

bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<TemporaryOwner> temporaryOwner(std::string_view name) {
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix)
    return std::nullopt;
  std::string_view middle = name.substr(
      kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  const std::size_t lastDash = middle.rfind('-');
  if (lastDash == std::string_view::npos || !allDigits(middle.substr(lastDash + 1)))
    return std::nullopt;
  middle = middle.substr(0, lastDash);
  const std::size_t pidDash = middle.rfind('-');
  TemporaryOwner owner;
  const std::string_view pid =
      pidDash == std::string_view::npos ? middle : middle.substr(pidDash + 1);
  if (!allDigits(pid)) return std::nullopt;
  owner.pid = std::stol(std::string(pid));
  if (pidDash != std::string_view::npos) {
    if (pidDash == 0) return std::nullopt;
    owner.machine = std::string(middle.substr(0, pidDash));
  }
  return owner;
}

/// Whether a process of this machine still exists. A pid that cannot name
/// one process (0, 1, or out of range) is never judged gone.
bool processExists(long pid) {
  if (pid <= 1 || pid > 0x3fffffff) return true;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

/// Takes the guard: a write lock on the whole of `fd`. The lock belongs to
/// the open file, not the process, where the system offers that (so it
/// holds against another handle of the same process too); it is released
/// when the handle is closed.
enum class Guard { Held, Unavailable, Busy, Gone };

Guard takeGuard(Host& host, int fd, const std::string& path, std::int64_t waitMs) {
  static bool openFileLocks = true;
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

/// Removes what `owner`'s name and `st` show to be left behind.
bool leftBehind(Host& host, const TemporaryOwner& owner, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  if (owner.machine && *owner.machine == machineName() && owner.pid != getpid() &&
      !processExists(owner.pid))
    return true;
  const std::int64_t now = host.wallClockNs() / 1000000000;
  return now - static_cast<std::int64_t>(st.st_mtime) >= kLeftTemporaryAgeSeconds;
}

void sweepDirectory(Host& host, const std::string& dir, std::vector<std::string>& removed) {
  // The run's own listing: each directory is listed once, for the sweep
  // and the names looked up in it alike.
  const DirectoryListing* listing = listedDirectory(host, dir);
  if (!listing) return;
  std::vector<std::pair<std::string, TemporaryOwner>> candidates;
  listing->forEachName([&](std::string_view name) {
    if (auto owner = temporaryOwner(name)) candidates.emplace_back(std::string(name), *owner);
  });
  for (const auto& [name, owner] : candidates) {
    const std::string path = dir == "/" ? "/" + name : dir + "/" + name;
    struct stat st;
    if (host.faultFor(FileOp::Stat, path) || lstat(path.c_str(), &st) != 0) continue;
    if (!leftBehind(host, owner, st)) continue;
    if (host.faultFor(FileOp::Remove, path) || unlink(path.c_str()) != 0) continue;
    removed.push_back(path);
  }
}

/// The directory part of a DOS name as a key: upper-cased, up to its last
/// separator (or its drive), so that names in one directory share it.
std::string directoryKey(std::string_view dosName) {
  std::size_t end = dosName.find_last_of("\\/");
  if (end == std::string_view::npos)
    end = dosName.size() >= 2 && dosName[1] == ':' ? 1 : std::string_view::npos;
  return end == std::string_view::npos ? "" : upperCased(dosName.substr(0, end + 1));
}

}  // namespace

Matches matchEntries(Host& host, std::string_view dosName) {
  Matches m;
  ResolvedName r = resolveDosName(host, dosName);
  if (r.err) {
    if (r.err == ENOENT || r.err == ENOTDIR)
      m.pathMissing = r.onDirectory;
    else
      m.err = r.err;
    return m;
  }
  if (!hasWildcards(r.lastComponent)) {
    if (r.exists && !r.lastComponent.empty())
      m.entries.push_back({r.hostPath, r.isDirectory, r.modified});
    return m;
  }
  auto add = [&](const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    m.entries.push_back({path, S_ISDIR(st.st_mode), st.st_mtime});
  };
  if (int fault = host.faultFor(FileOp::List, r.hostDir)) {
    m.err = fault;
    return m;
  }
  DIR* d = opendir(r.hostDir.c_str());
  if (!d) {
    if (errno != ENOENT) m.err = errno;
    return m;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && wildcardMatch(r.lastComponent, name)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) add(r.hostDir == "/" ? "/" + name : r.hostDir + "/" + name);
  return m;
}

OpenedFile openReadOnly(Host& host, std::string_view dosName) {
  OpenedFile opened;
  ResolvedName r = resolveDosName(host, dosName);
  opened.onDirectory = r.onDirectory;
  if (r.err) {
    opened.err = r.err;
  } else if (!r.exists) {
    opened.err = ENOENT;
  } else if ((opened.fd = openRegular(host, r.hostPath, O_RDONLY)) < 0) {
    opened.err = errno;
  }
  return opened;
}

BytesRead readAtPosition(Host& host, int fd, std::int64_t position, void* buffer,
                         std::size_t count) {
  if (int fault = host.faultFor(FileOp::Read, "")) return {fault, 0};
  // Position 0 reads on from where the handle stands, as a DOS read does.
  if (position != 0 && lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return {errno, 0};
  std::size_t total = 0;
  while (total < count) {
    ssize_t n = ::read(fd, static_cast<char*>(buffer) + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, 0};
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return {0, total};
}

int closeFile(Host& host, int fd) {
  return closeWithFault(host, fd);
}

InputFile::InputFile(Host& host, std::string_view dosName) : host_(host) {
  ResolvedName r = resolveOrRaise(host, dosName);
  if (!r.exists) raiseErrno(ENOENT);
  hostPath_ = r.hostPath;
  fd_ = openRegular(host, hostPath_, O_RDONLY);
  if (fd_ < 0) raiseErrno(errno);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t size) {
  if (fd_ < 0) return 0;
  for (;;) {
    int fault = host_.faultFor(FileOp::Read, hostPath_);
    ssize_t n = fault ? -1 : ::read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    int err = fault ? fault : errno;
    if (err == EINTR) continue;
    ::close(fd_);
    fd_ = -1;
    raiseErrno(err);
  }
}

void InputFile::close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (int err = closeWithFault(host_, fd)) raiseErrno(err);
}

bool fileHolds(Host& host, std::string_view dosName, std::string_view bytes) {
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err || !r.exists) return false;
  const int fd = openWithFault(host, r.hostPath, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  ClosedAtEnd closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(bytes.size()))
    return false;
  char chunk[65536];
  // Read to the end: a file that grew since its size was looked at shows
  // as more bytes than expected.
  std::size_t compared = 0;
  for (;;) {
    if (host.faultFor(FileOp::Read, r.hostPath)) return false;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return compared == bytes.size();
    const std::size_t got = static_cast<std::size_t>(n);
    if (compared + got > bytes.size() || bytes.compare(compared, got, chunk, got) != 0)
      return false;
    compared += got;
  }
}

void appendToFile(Host& host, std::string_view dosName, std::string_view bytes) {
  ResolvedName r = resolveOrRaise(host, dosName);
  int fd = openRegular(host, r.hostPath, O_WRONLY | O_APPEND | O_CREAT, 0666);
  // Creating a file, "not found" can only mean a directory on the way.
  if (fd < 0) raiseErrno(errno, errno == ENOENT);
  if (!r.exists) host.names().added(r.hostDir, r.lastComponent);
  if (int err = writeAll(host, fd, r.hostPath, {bytes})) {
    close(fd);
    raiseErrno(err);
  }
  if (int err = closeWithFault(host, fd)) raiseErrno(err);
}

std::optional<FileSeen> createExclusive(Host& host, std::string_view dosName) {
  ResolvedName r = resolveDosName(host, dosName);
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
    fd = openWithFault(host, r.hostPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
      created = seenOf(st);
      guardLock(r.hostPath, {created.device, created.inode, created.modified, created.modifiedNs});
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
  host.names().lockTaken();
  if (int err = closeWithFault(host, fd)) raiseErrno(err);
  return created;
}

EntryKind entryKindOf(Host& host, std::string_view dosName) {
  const ResolvedName r = resolveDosName(host, dosName);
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
  int fd = openWithFault(host, r.hostPath, O_RDWR | O_NONBLOCK);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    guarded = false;  // a lock file this user may not write: looked at unguarded
    fd = openWithFault(host, r.hostPath, O_RDONLY | O_NONBLOCK);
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
  if (unlink(r.hostPath.c_str()) != 0) {
    if (errno == ENOENT) return GuardedRemoval::Kept;
    raiseErrno(errno);
  }
  host.names().removed(r.hostDir);
  return GuardedRemoval::Removed;
}

std::vector<std::string> removeLeftTemporaries(Host& host,
                                               const std::vector<std::string>& dosNames) {
  std::vector<std::string> removed;
  std::set<std::string> keys, dirs;
  for (const std::string& name : dosNames) {
    if (name.empty() || !keys.insert(directoryKey(name)).second) continue;
    const ResolvedName r = resolveDosName(host, name);
    if (r.err || !dirs.insert(r.hostDir).second) continue;
    sweepDirectory(host, r.hostDir, removed);
  }
  return removed;
}

namespace {

// The name this process gives its temporary files: its machine, its id and
// 60 random bits, worked out once. One name serves every directory in turn (each
// temporary file is renamed away before the next is made), so the system
// finds it again instead of making a new name for every output.
class TemporaryName {
 public:
  const std::string& get() {
    if (name_.empty()) renew();
    return name_;
  }
  /// The name is taken (left from a dead process of the same id): another.
  void renew() {
    static std::mt19937_64 random{std::random_device{}()};
    name_ = std::string(kTemporaryPrefix) + machineName() + "-" + std::to_string(getpid()) + "-" +
            std::to_string(random() % 1000000000000000000ull) + std::string(kTemporarySuffix);
  }

 private:
  std::string name_;
};

TemporaryName temporaryName;

}  // namespace

ReplacedFile::ReplacedFile(Host& host, std::string_view dosName, bool durable)
    : host_(host), durable_(durable) {
  // Only the lock's holder writes the outputs, so the run's own listing
  // may tell that one is missing.
  ResolvedName r = resolveOrRaise(host, dosName, CaseSearch::OwnOutput);
  if (r.lastComponent.empty() || hasWildcards(r.lastComponent)) raiseFailure(kFailBadName);
  target_ = r.hostPath;
  dir_ = r.hostDir;
  name_ = r.lastComponent;
  if (r.exists) permissions_ = r.permissions;
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = dir_ + "/" + temporaryName.get();
    // Guarded before it exists, so no signal finds it unguarded. A file
    // already of that name can only be left from a dead process of the
    // same machine and id: the name holds both, and 60 random bits.
    guardTemporary(temp_);
    fd_ = openWithFault(host, temp_, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ >= 0) break;
    const int err = errno;
    guardTemporary("");
    if (err != EEXIST || attempt > 100) raiseErrno(err, err == ENOENT);
    temporaryName.renew();
  }
}

ReplacedFile::~ReplacedFile() {
  discard();
}

void ReplacedFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  guardTemporary("");
}

void ReplacedFile::write(std::initializer_list<std::string_view> pieces) {
  if (int err = writeAll(host_, fd_, temp_, pieces)) {
    discard();
    raiseErrno(err);
  }
}

void ReplacedFile::commit() {
  auto fail = [&](int err) {
    discard();
    raiseErrno(err);
  };
  if (permissions_) {
    if (int fault = host_.faultFor(FileOp::Chmod, temp_)) fail(fault);
    if (fchmod(fd_, static_cast<mode_t>(*permissions_)) != 0) fail(errno);
  }
  if (durable_) {
    if (int fault = host_.faultFor(FileOp::Sync, temp_)) fail(fault);
    if (fsync(fd_) != 0) fail(errno);
  }
  int fd = fd_;
  fd_ = -1;
  if (int err = closeWithFault(host_, fd)) fail(err);
  if (int fault = host_.faultFor(FileOp::Rename, target_)) fail(fault);
  if (rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
  temp_.clear();
  guardTemporary("");
  host_.names().added(dir_, name_);
  if (durable_) {
    // Make the rename itself last; a failure here no longer loses anything.
    int dfd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      fsync(dfd);
      close(dfd);
    }
  }
}

}  // namespace kestrel
