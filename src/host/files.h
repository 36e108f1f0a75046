// Opening, reading, appending to and replacing the board's files by their
// DOS names. Each host call these make is first offered to Host::faultFor,
// so tests can make it fail; the calls that only tidy up (closing a handle
// after a failure, removing a temporary file) are not.
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Host;
struct ResolvedName;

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

// The run's opener: every file the run opens goes through these.

/// Opens a host path close-on-exec, retrying when a signal interrupts the
/// call; a file opened only for reading keeps its access time where the
/// file's owner allows it, so that looking at the board (kestrel --check)
/// changes nothing on it. Returns the handle, or -1 with errno set.
int openHostFile(Host& host, const std::string& hostPath, int flags, unsigned mode = 0);

/// openHostFile for a file the run reads or appends to, which must be a
/// regular file. Anything that is not a regular file is refused as a
/// directory is (EISDIR), before it is opened: no FIFO or device is ever
/// opened, and one put in its place meanwhile is opened without waiting
/// and refused, so it cannot hold the run (and the board's lock) in
/// open(). Returns the handle, or -1 with errno set; `size`, when given,
/// gets the size of the file opened.
int openRegularFile(Host& host, const std::string& hostPath, int flags, unsigned mode = 0,
                    std::int64_t* size = nullptr);
/// The same for a name resolved a moment ago: a regular file its lookup saw
/// is opened without a look of its own first (the look at the handle still
/// refuses anything that took its place).
int openRegularFile(Host& host, const ResolvedName& r, int flags, unsigned mode = 0,
                    std::int64_t* size = nullptr);

/// Closes a handle. Returns 0 or an errno; the handle is released either way.
int closeFile(Host& host, int fd);

/// Closes a handle when it goes out of scope, failure or not.
struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd();
};

// Handle access for the node information file: errno-style results, no
// exceptions (the callers retry on their own).

/// A file opened read-only, or the errno that refused it (`onDirectory`:
/// the failure was on a directory on the way).
struct OpenedFile {
  int err = 0;
  bool onDirectory = false;
  int fd = -1;
  std::int64_t size = 0;  ///< of the file as opened
};
OpenedFile openReadOnly(Host& host, std::string_view dosName);
/// The same for a name already resolved.
OpenedFile openReadOnly(Host& host, const ResolvedName& r);

/// A regular file its lookup has just seen (`r`), opened to read a few of
/// its bytes at known positions (readAtOffset), without a look of its own:
/// `size` is the lookup's. Anything else put in its place meanwhile is
/// opened without waiting, and its positioned reads fail.
OpenedFile openToReadAt(Host& host, const ResolvedName& r);

/// The bytes a read brought, or the errno that failed it.
struct BytesRead {
  int err = 0;
  std::size_t count = 0;
};
/// Reads up to `count` bytes at `position` (0: where the handle stands).
BytesRead readAtPosition(Host& host, int fd, std::int64_t position, void* buffer,
                         std::size_t count);
/// Reads up to `count` bytes at `offset`, leaving where the handle stands
/// as it was.
BytesRead readAtOffset(Host& host, int fd, std::int64_t offset, void* buffer, std::size_t count);

// Whole-file access for text files: failures raise RunFailure.

/// A file read a piece at a time, opened by openRegularFile.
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

/// Removes the file at `dosName`; a file that is already gone is no
/// failure. Other failures raise RunFailure.
void removeFile(Host& host, std::string_view dosName);

/// A host path, for the files that live outside the board's drives (the
/// metrics a monitoring system reads). No DOS name rules apply to it.
struct HostPath {
  std::string path;
};

/// Which file a name holds: its device and inode.
struct FileIdentity {
  std::uint64_t device = 0, inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The whole of a small regular file at a host path, or nothing when it
/// does not exist. Larger than `limit` bytes, or not a regular file, raises
/// RunFailure, as do read failures.
std::optional<std::string> readHostFile(Host& host, const std::string& hostPath, std::size_t limit);

/// A file replaced whole: written to a temporary file beside the target and
/// renamed over it by commit(). Until then the old file stays as it was;
/// a writer destroyed before commit() removes its temporary file. The
/// bytes go to the file as they are given, without a copy; a signal that
/// ends the process meanwhile removes the temporary file.
class ReplacedFile {
 public:
  /// Starts a new temporary file for `dosName`. Every file is flushed to
  /// disk before its rename, so a crash leaves the old bytes or the whole
  /// new ones, never an empty file; `durable` also flushes the directory
  /// after the rename, so the new file itself lasts (the save file).
  ReplacedFile(Host& host, std::string_view dosName, bool durable);
  /// The same for a name the run resolved a moment ago, under its lock.
  ReplacedFile(Host& host, const ResolvedName& r, bool durable);
  /// The same for a file named by its host path.
  ReplacedFile(Host& host, const HostPath& target, bool durable);
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  /// Writes the pieces one after another, in one call where it can.
  void write(std::initializer_list<std::string_view> pieces);
  void write(std::string_view bytes) { write({bytes}); }
  /// Keeps the old file's permission bits, flushes, and renames the
  /// temporary file over the target.
  void commit();
  /// The file the target will hold once committed (its temporary file now).
  FileIdentity identity() const;
  /// Everything commit() does but the rename: the temporary file stays,
  /// complete and flushed to disk, for a rename later (see
  /// host/rename_journal.h). Returns its host path and the target's.
  struct Kept {
    std::string temporary, target;
  };
  Kept keep();

 private:
  void start();
  void finish();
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
