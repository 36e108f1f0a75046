// The entries of one directory, reached through the directory's own open
// descriptor: a directory swapped for a link after it was opened is never
// followed, and no entry's link is either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/descriptor.h"

namespace kestrel {

/// What an entry is, and what changes whenever it is written, replaced or
/// touched. Two looks that compare equal saw the same, unchanged entry.
struct EntryIdentity {
  enum class Kind { Missing, File, Directory, Link, Other } kind = Kind::Missing;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const EntryIdentity&) const = default;
  bool exists() const { return kind != Kind::Missing; }
};

/// Opens the directory at `path` for the watcher's work: no link, read
/// only, closed on exec. Invalid (errno set) when it cannot.
Descriptor openDirectory(const std::string& path);

/// The identity of the name `path` itself (a link is a Link).
EntryIdentity identityOfPath(const std::string& path);
/// The identity of the directory `dir` holds open.
EntryIdentity identityOfOpen(int fd);
/// The identity of `name` in `dir` (a link is a Link).
EntryIdentity identityAt(int dir, const std::string& name);

/// The names in `dir` ("." and ".." left out), in no order.
std::vector<std::string> namesIn(int dir);

/// Removes the entry `name` (no directory) from `dir`: 0, or the errno.
int removeAt(int dir, const std::string& name);

/// The errno's text, as the C library gives it.
std::string errorText(int error);

/// The kind of a network file system `dir` lies on ("nfs", "cifs" ...), on
/// which inotify does not see what other machines write; nothing for a
/// local one.
std::optional<std::string> networkFileSystem(int dir);

/// A lock file in `dir`, opened without following a link and only when it
/// is a plain file. A link at the name is removed and a file made in its
/// place. `ours`: this process may write it (its own plain file, one name).
struct LockFileOpened {
  Descriptor fd;
  bool ours = false;
  int error = 0;  ///< why it could not be opened
};
LockFileOpened openLockFileAt(int dir, const std::string& name);

/// Takes an exclusive flock on `fd` without waiting: false when another
/// open file holds one.
bool tryExclusiveLock(int fd);

/// True while `name` in `dir` is still the file `fd` holds open.
bool stillNamedAt(int dir, const std::string& name, int fd);

/// The text a small file holds (at most `limit` bytes), read from its start.
std::string readFromStart(int fd, std::size_t limit);
/// Makes `fd`'s file hold exactly `text`.
bool replaceContents(int fd, std::string_view text);

/// Appends `text` to `name` in `dir`, made when missing, only when it is a
/// plain file of one name: never through a link, never into a FIFO or a
/// device. 0, or the errno (ELOOP for a link, EINVAL for no plain file).
int appendAt(int dir, const std::string& name, std::string_view text);

}  // namespace kestrel

namespace kestrel {

/// Opens a directory the watcher writes logs in (a link to one is fine:
/// the sysop named it). Invalid when it is missing or not writable.
Descriptor openLogDirectory(const std::string& path);

/// `path` made absolute against the current directory, links resolved;
/// `path` itself when it cannot be.
std::string resolvedPath(const std::string& path);

/// `path` made absolute against the current directory, as written.
std::string absolutePath(const std::string& path);

}  // namespace kestrel
