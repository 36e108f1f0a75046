// File operations on DOS names. Every host call goes through Host::faultFor
// first, so tests can make any one of them fail.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Host;

/// One directory entry that matched a name.
struct MatchedEntry {
  std::string hostPath;
  bool isDirectory = false;
  std::time_t modified = 0;
};

/// The entries matching a DOS name (wildcards allowed in the last part),
/// in byte order of their names. `err` is set when the directory could not
/// be read; a directory that does not exist simply matches nothing, and
/// `pathMissing` tells it apart from a name that is not there.
struct Matches {
  int err = 0;
  bool pathMissing = false;
  std::vector<MatchedEntry> entries;
};
Matches matchEntries(Host& host, std::string_view dosName);

// Handle access for the node information file: errno-style results, no
// exceptions (the callers retry on their own).

/// A file opened read-only, or the errno that refused it (`onDirectory`:
/// the failure was on a directory on the way).
struct OpenedFile {
  int err = 0;
  bool onDirectory = false;
  int fd = -1;
};
OpenedFile openReadOnly(Host& host, std::string_view dosName);

/// The bytes a read brought, or the errno that failed it.
struct BytesRead {
  int err = 0;
  std::size_t count = 0;
};
/// Reads up to `count` bytes at `position` (0: where the handle stands).
BytesRead readAtPosition(Host& host, int fd, std::int64_t position, void* buffer,
                         std::size_t count);

/// Closes a handle. Returns 0 or an errno; the handle is released either way.
int closeFile(Host& host, int fd);

// Whole-file access for text files: failures raise RunFailure.

/// A file read a piece at a time. Every file the run reads is a regular
/// file: a FIFO, a device or a socket in its place is refused as a
/// directory is (EISDIR), without ever waiting in open().
class InputFile {
 public:
  InputFile(Host& host, std::string_view dosName);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Reads up to `size` bytes into `buffer`; 0 at the end of the file.
  std::size_t read(char* buffer, std::size_t size);
  /// Closes the file before its end of life, raising a failed close.
  void close();

 private:
  Host& host_;
  int fd_ = -1;
  std::string hostPath_;
};

/// True when the file exists as a regular file and holds exactly `bytes`.
/// Reads no more of it than that; a file that cannot be read does not.
bool fileHolds(Host& host, std::string_view dosName, std::string_view bytes);
/// Appends bytes to a file, creating it when it is missing; the file must
/// be a regular file, as for reading.
void appendToFile(Host& host, std::string_view dosName, std::string_view bytes);
/// Which file stands at a name: its identity, and its time of last change.
struct FileSeen {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;    ///< seconds since the Unix epoch
  std::int64_t modifiedNs = 0;  ///< and nanoseconds within that second
  bool sameFile(const FileSeen& other) const {
    return device == other.device && inode == other.inode;
  }
  /// The same file, unchanged: a file made later in its place differs in
  /// its time even where it reuses the inode number.
  bool sameAs(const FileSeen& other) const {
    return sameFile(other) && modified == other.modified && modifiedNs == other.modifiedNs;
  }
};

/// Creates an empty file only if no entry of that name exists (in any letter
/// case, as seen at that moment), and guards it for removal on a signal.
/// Returns the file made, or nothing when the name is taken. This is how a
/// run takes the board's lock: what the run listed before may have changed
/// while it waited, and is checked again.
std::optional<FileSeen> createExclusive(Host& host, std::string_view dosName);

/// What stands at a name.
enum class EntryKind {
  Missing,       ///< nothing (or the name cannot be resolved)
  File,          ///< a regular file, or a link to one
  Directory,     ///< a directory, or a link to one
  DanglingLink,  ///< a symbolic link to nothing, or out of its drive
  Other,         ///< a FIFO, a device or a socket
};
EntryKind entryKindOf(Host& host, std::string_view dosName);

/// What became of a guarded removal.
enum class GuardedRemoval {
  Removed,  ///< the file was the one to remove, and it is gone
  Kept,     ///< the name is free, or holds a file not to be removed: untouched
  Busy,     ///< another run held the guard for the whole wait: untouched
};

/// Deletes the lock file at `dosName` as one step among KESTREL runs. The
/// guard is an advisory byte-range lock (fcntl) on the lock file itself,
/// held only while the file at the name is looked at and deleted; every
/// run takes it before it deletes a lock file, so two runs never delete
/// and re-create the name at once, and a run never deletes a file another
/// run has just created in its place. `shouldRemove` is asked about the
/// file that stands at the name under the guard. No other file is made or
/// locked, so a node that runs another program still sees only the lock
/// file. Waits at most `waitMs` for the guard. Where the file system offers
/// no locks (ENOLCK) the look and the delete go on unguarded. A failing
/// delete raises RunFailure.
GuardedRemoval removeGuarded(Host& host, std::string_view dosName,
                             const std::function<bool(const FileSeen&)>& shouldRemove,
                             std::int64_t waitMs);

/// A temporary file of a run on another machine, or of a run whose process
/// cannot be told alive or gone, counts as left behind once it is this old.
/// No run keeps a temporary file open for more than a moment while it holds
/// the lock, and the lock itself goes stale within minutes.
inline constexpr std::int64_t kLeftTemporaryAgeSeconds = 3600;

/// Removes the temporary files that KESTREL runs now gone left in the
/// directories of `dosNames`: those of this machine (by the host name in
/// the file name) whose process no longer exists, and any other one older
/// than kLeftTemporaryAgeSeconds. Each directory is swept once. Never fails:
/// an entry that cannot be listed or removed is left. Returns the host
/// paths removed.
std::vector<std::string> removeLeftTemporaries(Host& host,
                                               const std::vector<std::string>& dosNames);

/// A file replaced whole: written to a temporary file beside the target and
/// renamed over it by commit(). Until then the old file stays as it was;
/// a writer destroyed before commit() removes its temporary file. The
/// bytes go to the file as they are given, without a copy; a signal that
/// ends the process meanwhile removes the temporary file.
class ReplacedFile {
 public:
  /// Starts a new temporary file for `dosName`. `durable` flushes it to
  /// disk before the rename (the save file).
  ReplacedFile(Host& host, std::string_view dosName, bool durable);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  /// Writes the pieces one after another, in one call where it can.
  void write(std::initializer_list<std::string_view> pieces);
  void write(std::string_view bytes) { write({bytes}); }
  /// Flushes, keeps the old file's permission bits and renames the
  /// temporary file over the target.
  void commit();

 private:
  void discard();

  Host& host_;
  bool durable_;
  int fd_ = -1;
  std::string target_;
  std::string temp_;
  std::string dir_;
  std::string name_;
  /// The permission bits of the file replaced, when there is one.
  std::optional<unsigned> permissions_;
};

}  // namespace kestrel
