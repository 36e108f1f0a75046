#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "host/cleanup.h"
#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/host.h"
#include "host/run_failure.h"
#include "host/temporaries.h"

namespace kestrel {

namespace {

ResolvedName resolveOrRaise(Host& host, std::string_view dosName,
                            CaseSearch search = CaseSearch::Fresh) {
  ResolvedName r = resolveDosName(host, dosName, search);
  if (r.err) raiseErrno(r.err, r.onDirectory);
  return r;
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

/// Reads `fd` to its end a piece at a time, handing each piece to `take`
/// until it returns false. Returns 0 or the errno of a failed read.
template <typename Take>
int readToEnd(Host& host, int fd, const std::string& hostPath, Take&& take) {
  char chunk[65536];
  for (;;) {
    if (int fault = host.faultFor(FileOp::Read, hostPath)) return fault;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0 || !take(std::string_view(chunk, static_cast<std::size_t>(n)))) return 0;
  }
}

}  // namespace

int openHostFile(Host& host, const std::string& hostPath, int flags, unsigned mode) {
  if (int fault = host.faultFor(flags & O_CREAT ? FileOp::Create : FileOp::Open, hostPath)) {
    errno = fault;
    return -1;
  }
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  int fd;
  do {
    fd = open(hostPath.c_str(), flags | O_CLOEXEC | (reading ? O_NOATIME : 0), mode);
    if (fd < 0 && reading && errno == EPERM) fd = open(hostPath.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

namespace {

// openRegularFile, the look before the opening made only when `lookFirst`.
int openLookedAt(Host& host, const std::string& hostPath, int flags, unsigned mode,
                 std::int64_t* size, bool lookFirst) {
  // Refused before it is opened: opening a FIFO, even without waiting,
  // lets a writer blocked on it go on, and opening a device may act on it.
  struct stat before;
  if (lookFirst && stat(hostPath.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  const int fd = openHostFile(host, hostPath, flags | O_NONBLOCK | O_NOCTTY, mode);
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
  if (err == 0) {
    if (size) *size = static_cast<std::int64_t>(st.st_size);
    return fd;
  }
  close(fd);
  errno = err;
  return -1;
}

}  // namespace

int openRegularFile(Host& host, const std::string& hostPath, int flags, unsigned mode,
                    std::int64_t* size) {
  return openLookedAt(host, hostPath, flags, mode, size, true);
}

int openRegularFile(Host& host, const ResolvedName& r, int flags, unsigned mode,
                    std::int64_t* size) {
  return openLookedAt(host, r.hostPath, flags, mode, size, !(r.exists && r.isRegular));
}

int closeFile(Host& host, int fd) {
  int fault = host.faultFor(FileOp::Close, "");
  int rc = close(fd);  // the handle is released even when the close is failed
  if (fault) return fault;
  return rc == 0 ? 0 : errno;
}

ClosedAtEnd::~ClosedAtEnd() {
  close(fd);
}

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
  for (const std::string& name : names) {
    const std::string path = r.hostDir == "/" ? "/" + name : r.hostDir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) m.entries.push_back({path, S_ISDIR(st.st_mode), st.st_mtime});
  }
  return m;
}

OpenedFile openReadOnly(Host& host, std::string_view dosName) {
  return openReadOnly(host, resolveDosName(host, dosName));
}

OpenedFile openReadOnly(Host& host, const ResolvedName& r) {
  OpenedFile opened;
  opened.onDirectory = r.onDirectory;
  if (r.err) {
    opened.err = r.err;
  } else if (!r.exists) {
    opened.err = ENOENT;
  } else if ((opened.fd = openRegularFile(host, r, O_RDONLY, 0, &opened.size)) < 0) {
    opened.err = errno;
  }
  return opened;
}

OpenedFile openToReadAt(Host& host, const ResolvedName& r) {
  OpenedFile opened;
  opened.onDirectory = r.onDirectory;
  if (r.err || !r.exists || !r.isRegular) {
    opened.err = r.err ? r.err : r.exists ? EISDIR : ENOENT;
    return opened;
  }
  opened.fd = openHostFile(host, r.hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (opened.fd < 0) {
    opened.err = errno == ENXIO ? EISDIR : errno;
    return opened;
  }
  opened.size = r.size;
  return opened;
}

namespace {

// Reads up to `count` bytes: at `offset` when one is given, leaving the
// handle where it stands, otherwise on from where it stands.
BytesRead readUpTo(int fd, std::optional<std::int64_t> offset, void* buffer, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    char* into = static_cast<char*>(buffer) + total;
    const ssize_t n = offset ? ::pread(fd, into, count - total,
                                       static_cast<off_t>(*offset) + static_cast<off_t>(total))
                             : ::read(fd, into, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, 0};
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return {0, total};
}

}  // namespace

BytesRead readAtPosition(Host& host, int fd, std::int64_t position, void* buffer,
                         std::size_t count) {
  if (int fault = host.faultFor(FileOp::Read, "")) return {fault, 0};
  // Position 0 reads on from where the handle stands, as a DOS read does.
  if (position != 0 && lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return {errno, 0};
  return readUpTo(fd, std::nullopt, buffer, count);
}

BytesRead readAtOffset(Host& host, int fd, std::int64_t offset, void* buffer, std::size_t count) {
  if (int fault = host.faultFor(FileOp::Read, "")) return {fault, 0};
  return readUpTo(fd, offset, buffer, count);
}

InputFile::InputFile(Host& host, std::string_view dosName) : host_(host) {
  ResolvedName r = resolveOrRaise(host, dosName);
  if (!r.exists) raiseErrno(ENOENT);
  hostPath_ = r.hostPath;
  fd_ = openRegularFile(host, r, O_RDONLY);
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
  if (int err = closeFile(host_, fd)) raiseErrno(err);
}

bool fileHolds(Host& host, std::string_view dosName, std::string_view bytes) {
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err || !r.exists) return false;
  const int fd = openHostFile(host, r.hostPath, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  ClosedAtEnd closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(bytes.size()))
    return false;
  // Read to the end: a file that grew since its size was looked at shows
  // as more bytes than expected.
  std::size_t compared = 0;
  bool same = true;
  const int err = readToEnd(host, fd, r.hostPath, [&](std::string_view chunk) {
    same = compared + chunk.size() <= bytes.size() && bytes.substr(compared, chunk.size()) == chunk;
    compared += chunk.size();
    return same;
  });
  return err == 0 && same && compared == bytes.size();
}

void appendToFile(Host& host, std::string_view dosName, std::string_view bytes) {
  ResolvedName r = resolveOrRaise(host, dosName);
  int fd = openRegularFile(host, r, O_WRONLY | O_APPEND | O_CREAT, 0666);
  // Creating a file, "not found" can only mean a directory on the way.
  if (fd < 0) raiseErrno(errno, errno == ENOENT);
  if (!r.exists) host.names().added(r.hostDir, r.lastComponent);
  if (int err = writeAll(host, fd, r.hostPath, {bytes})) {
    close(fd);
    raiseErrno(err);
  }
  if (int err = closeFile(host, fd)) raiseErrno(err);
}

void removeFile(Host& host, std::string_view dosName) {
  const ResolvedName r = resolveOrRaise(host, dosName);
  if (!r.exists) return;
  if (const int fault = host.faultFor(FileOp::Remove, r.hostPath)) raiseErrno(fault);
  if (unlink(r.hostPath.c_str()) != 0 && errno != ENOENT) raiseErrno(errno);
  host.names().removed(r.hostDir);
}

std::optional<std::string> readHostFile(Host& host, const std::string& hostPath,
                                        std::size_t limit) {
  const int fd = openRegularFile(host, hostPath, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    raiseErrno(errno);
  }
  ClosedAtEnd closed{fd};
  std::string bytes;
  bool tooLarge = false;
  const int err = readToEnd(host, fd, hostPath, [&](std::string_view piece) {
    if (bytes.size() + piece.size() > limit) return !(tooLarge = true);
    bytes += piece;
    return true;
  });
  if (err) raiseErrno(err);
  if (tooLarge) raiseErrno(EFBIG);
  return bytes;
}

ReplacedFile::ReplacedFile(Host& host, std::string_view dosName, bool durable)
    // Only the lock's holder writes the outputs, so the run's own listing
    // may tell that one is missing.
    : ReplacedFile(host, resolveDosName(host, dosName, CaseSearch::OwnOutput), durable) {}

ReplacedFile::ReplacedFile(Host& host, const ResolvedName& r, bool durable)
    : host_(host), durable_(durable) {
  if (r.err) raiseErrno(r.err, r.onDirectory);
  if (r.lastComponent.empty() || hasWildcards(r.lastComponent)) raiseFailure(kFailBadName);
  target_ = r.hostPath;
  dir_ = r.hostDir;
  name_ = r.lastComponent;
  if (r.exists) permissions_ = r.permissions;
  start();
}

ReplacedFile::ReplacedFile(Host& host, const HostPath& target, bool durable)
    : host_(host), durable_(durable), target_(target.path) {
  const std::size_t slash = target_.rfind('/');
  dir_ = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
  name_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  if (name_.empty()) raiseFailure(kFailBadName);
  struct stat st;
  if (stat(target_.c_str(), &st) == 0) permissions_ = st.st_mode & 07777;
  start();
}

void ReplacedFile::finish() {
  auto fail = [&](int err) {
    discard();
    raiseErrno(err);
  };
  if (permissions_) {
    if (int fault = host_.faultFor(FileOp::Chmod, temp_)) fail(fault);
    if (fchmod(fd_, static_cast<mode_t>(*permissions_)) != 0) fail(errno);
  }
  if (int fault = host_.faultFor(FileOp::Sync, temp_)) fail(fault);
  if (fsync(fd_) != 0) fail(errno);
  int fd = fd_;
  fd_ = -1;
  if (int err = closeFile(host_, fd)) fail(err);
}

FileIdentity ReplacedFile::identity() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void ReplacedFile::start() {
  Host& host = host_;
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = dir_ + "/" + temporaryName(host);
    // Guarded before it exists, so no signal finds it unguarded. A file
    // already of that name can only be left from a dead process of the
    // same machine and id: the name holds both, and 60 random bits.
    guardTemporary(temp_);
    fd_ = openHostFile(host, temp_, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ >= 0) break;
    const int err = errno;
    guardTemporary("");
    if (err != EEXIST || attempt > 100) raiseErrno(err, err == ENOENT);
    renewTemporaryName(host);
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

ReplacedFile::Kept ReplacedFile::keep() {
  finish();
  Kept kept{temp_, target_};
  temp_.clear();
  guardTemporary("");
  return kept;
}

void ReplacedFile::commit() {
  auto fail = [&](int err) {
    discard();
    raiseErrno(err);
  };
  finish();
  if (host_.fileState().beforeReplace) {
    try {
      host_.fileState().beforeReplace();
    } catch (...) {
      discard();
      throw;
    }
  }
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
