#include "host/directory_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrel {

void Descriptor::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

namespace {

EntryIdentity identityOf(const struct stat& st) {
  EntryIdentity id;
  if (S_ISREG(st.st_mode))
    id.kind = EntryIdentity::Kind::File;
  else if (S_ISDIR(st.st_mode))
    id.kind = EntryIdentity::Kind::Directory;
  else if (S_ISLNK(st.st_mode))
    id.kind = EntryIdentity::Kind::Link;
  else
    id.kind = EntryIdentity::Kind::Other;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  id.changedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  return id;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Descriptor openDirectory(const std::string& path) {
  return Descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

EntryIdentity identityOfPath(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  return identityOf(st);
}

EntryIdentity identityOfOpen(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {};
  return identityOf(st);
}

EntryIdentity identityAt(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return identityOf(st);
}

std::vector<std::string> namesIn(int dir) {
  std::vector<std::string> names;
  const int copy = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* listing = fdopendir(copy);
  if (!listing) {
    close(copy);
    return names;
  }
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.emplace_back(name);
  }
  closedir(listing);
  return names;
}

int removeAt(int dir, const std::string& name) {
  return unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
}

std::string errorText(int error) {
  return std::strerror(error);
}

std::optional<std::string> networkFileSystem(int dir) {
  struct statfs fs {};
  if (fstatfs(dir, &fs) != 0) return std::nullopt;
  // The magic numbers of linux/magic.h, for the file systems whose files
  // other machines change.
  static const struct {
    unsigned long magic;
    const char* name;
  } kNetwork[] = {
      {0x6969, "nfs"},      {0xFF534D42, "cifs"},  {0xFE534D42, "smb2"}, {0x517B, "smb"},
      {0x65735546, "fuse"}, {0x01021997, "9p"},    {0x00C36400, "ceph"}, {0x5346414F, "afs"},
      {0x01161970, "gfs2"}, {0x7461636F, "ocfs2"}, {0x47504653, "gpfs"}, {0x0BD00BD0, "lustre"},
  };
  const unsigned long magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
  for (const auto& kind : kNetwork)
    if (kind.magic == magic) return kind.name;
  return std::nullopt;
}

LockFileOpened openLockFileAt(int dir, const std::string& name) {
  LockFileOpened opened;
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
    // Another user's lock file can still be locked, read only.
    if (fd < 0 && (errno == EACCES || errno == EPERM))
      fd = openat(dir, name.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == ELOOP && attempt == 0 &&
        identityAt(dir, name).kind == EntryIdentity::Kind::Link) {
      // A link put at the lock's name: removed, never followed.
      unlinkat(dir, name.c_str(), 0);
      continue;
    }
    if (fd < 0) {
      opened.error = errno;
      return opened;
    }
    opened.fd.reset(fd);
    break;
  }
  if (!opened.fd.valid()) {
    opened.error = ELOOP;
    return opened;
  }
  struct stat st {};
  if (fstat(opened.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    opened.error = EINVAL;
    opened.fd.reset();
    return opened;
  }
  const int mode = fcntl(opened.fd.get(), F_GETFL);
  opened.ours = (mode & O_ACCMODE) == O_RDWR && st.st_uid == geteuid() && st.st_nlink == 1;
  return opened;
}

bool tryExclusiveLock(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool stillNamedAt(int dir, const std::string& name, int fd) {
  const EntryIdentity named = identityAt(dir, name);
  const EntryIdentity held = identityOfOpen(fd);
  return named.exists() && named.device == held.device && named.inode == held.inode;
}

std::string readFromStart(int fd, std::size_t limit) {
  std::string text(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = pread(fd, text.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

bool replaceContents(int fd, std::string_view text) {
  if (ftruncate(fd, 0) != 0) return false;
  off_t at = 0;
  while (!text.empty()) {
    const ssize_t n = pwrite(fd, text.data(), text.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

int appendAt(int dir, const std::string& name, std::string_view text) {
  const int fd =
      openat(dir, name.c_str(),
             O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return errno;
  Descriptor file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return EINVAL;
  return writeAll(fd, text) ? 0 : (errno ? errno : EIO);
}

}  // namespace kestrel

namespace kestrel {

Descriptor openLogDirectory(const std::string& path) {
  Descriptor dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid() && faccessat(dir.get(), ".", W_OK, AT_EACCESS) != 0) dir.reset();
  return dir;
}

std::string resolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string text(resolved);
  free(resolved);
  return text;
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = getcwd(nullptr, 0);
  if (!here) return path;
  std::string text(here);
  free(here);
  return text + "/" + path;
}

}  // namespace kestrel
