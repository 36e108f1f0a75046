#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "host/cleanup.h"
#include "host/dos_names.h"
#include "host/error_codes.h"
#include "host/host.h"
#include "host/run_failure.h"

namespace kestrel {

namespace {

ResolvedName resolveOrRaise(Host& host, std::string_view dosName) {
  ResolvedName r = resolveDosName(host, dosName);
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

int writeAll(Host& host, int fd, const std::string& path, std::string_view bytes) {
  if (int fault = host.faultFor(FileOp::Write, path)) return fault;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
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
  auto add = [&](const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    m.entries.push_back({path, S_ISDIR(st.st_mode), st.st_mtime});
  };
  if (!hasWildcards(r.lastComponent)) {
    if (r.exists && !r.lastComponent.empty()) add(r.hostPath);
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

std::string readWholeFile(Host& host, std::string_view dosName) {
  InputFile file(host, dosName);
  std::string content;
  char chunk[65536];
  while (std::size_t n = file.read(chunk, sizeof chunk)) content.append(chunk, n);
  file.close();
  return content;
}

void appendToFile(Host& host, std::string_view dosName, std::string_view bytes) {
  ResolvedName r = resolveOrRaise(host, dosName);
  int fd = openRegular(host, r.hostPath, O_WRONLY | O_APPEND | O_CREAT, 0666);
  // Creating a file, "not found" can only mean a directory on the way.
  if (fd < 0) raiseErrno(errno, errno == ENOENT);
  if (int err = writeAll(host, fd, r.hostPath, bytes)) {
    close(fd);
    raiseErrno(err);
  }
  if (int err = closeWithFault(host, fd)) raiseErrno(err);
}

std::optional<std::string> createExclusive(Host& host, std::string_view dosName) {
  ResolvedName r = resolveOrRaise(host, dosName);
  if (r.exists) return std::nullopt;
  int fd, openErr = 0;
  {
    // A signal between the create and the guard would leave the file behind.
    SignalsHeld held;
    fd = openWithFault(host, r.hostPath, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0)
      guardLock(r.hostPath);
    else
      openErr = errno;
  }
  if (fd < 0) {
    if (openErr == EEXIST) return std::nullopt;
    raiseErrno(openErr, openErr == ENOENT);
  }
  if (int err = closeWithFault(host, fd)) raiseErrno(err);
  return r.hostPath;
}

void removeFile(Host& host, std::string_view dosName) {
  ResolvedName r = resolveOrRaise(host, dosName);
  if (!r.exists) raiseErrno(ENOENT);
  if (int fault = host.faultFor(FileOp::Remove, r.hostPath)) raiseErrno(fault);
  if (unlink(r.hostPath.c_str()) != 0) raiseErrno(errno);
}

ReplacedFile::ReplacedFile(Host& host, std::string_view dosName, bool durable)
    : host_(host), durable_(durable) {
  ResolvedName r = resolveOrRaise(host, dosName);
  if (r.lastComponent.empty() || hasWildcards(r.lastComponent)) raiseFailure(kFailBadName);
  target_ = r.hostPath;
  dir_ = r.hostDir;
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = dir_ + "/.kestrel-" + std::to_string(getpid()) + "-" +
            std::to_string(random() % 1000000000) + ".tmp";
    SignalsHeld held;
    fd_ = openWithFault(host, temp_, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd_ >= 0) guardTemporary(temp_);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) raiseErrno(errno, errno == ENOENT);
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

void ReplacedFile::write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= 65536) flushBuffer();
}

void ReplacedFile::flushBuffer() {
  if (buffer_.empty()) return;
  if (int err = writeAll(host_, fd_, temp_, buffer_)) {
    discard();
    raiseErrno(err);
  }
  buffer_.clear();
}

void ReplacedFile::commit() {
  flushBuffer();
  auto fail = [&](int err) {
    discard();
    raiseErrno(err);
  };
  struct stat old;
  if (stat(target_.c_str(), &old) == 0) {
    if (int fault = host_.faultFor(FileOp::Chmod, temp_)) fail(fault);
    if (fchmod(fd_, old.st_mode & 07777) != 0) fail(errno);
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
