#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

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
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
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
  } else if ((opened.fd = openWithFault(host, r.hostPath, O_RDONLY)) < 0) {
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

std::string readWholeFile(Host& host, std::string_view dosName) {
  ResolvedName r = resolveOrRaise(host, dosName);
  if (!r.exists) raiseErrno(ENOENT);
  int fd = openWithFault(host, r.hostPath, O_RDONLY);
  if (fd < 0) raiseErrno(errno);
  std::string content;
  char chunk[65536];
  for (;;) {
    int fault = host.faultFor(FileOp::Read, r.hostPath);
    ssize_t n = fault ? -1 : ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      int err = fault ? fault : errno;
      if (err == EINTR) continue;
      close(fd);
      raiseErrno(err);
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  if (int err = closeWithFault(host, fd)) raiseErrno(err);
  return content;
}

void appendToFile(Host& host, std::string_view dosName, std::string_view bytes) {
  ResolvedName r = resolveOrRaise(host, dosName);
  int fd = openWithFault(host, r.hostPath, O_WRONLY | O_APPEND | O_CREAT, 0666);
  // Creating a file, "not found" can only mean a directory on the way.
  if (fd < 0) raiseErrno(errno, errno == ENOENT);
  if (!r.exists) host.names().added(r.hostDir, r.lastComponent);
  if (int err = writeAll(host, fd, r.hostPath, {bytes})) {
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
  host.names().added(r.hostDir, r.lastComponent);
  host.names().lockTaken();
  if (int err = closeWithFault(host, fd)) raiseErrno(err);
  return r.hostPath;
}

void removeFile(Host& host, std::string_view dosName) {
  ResolvedName r = resolveOrRaise(host, dosName);
  if (!r.exists) raiseErrno(ENOENT);
  if (int fault = host.faultFor(FileOp::Remove, r.hostPath)) raiseErrno(fault);
  if (unlink(r.hostPath.c_str()) != 0) raiseErrno(errno);
  host.names().removed(r.hostDir);
}

namespace {

// The name this process gives its temporary files: its id and 64 random
// bits, worked out once. One name serves every directory in turn (each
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
    char text[64];
    std::snprintf(text, sizeof text, ".kestrel-%ld-%016llx.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(random()));
    name_ = text;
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
    // same id: the pid and 64 random bits name no other.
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
