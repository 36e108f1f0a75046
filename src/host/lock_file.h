// The board's lock file, from its creation to its removal.
//
// One file at one name, shared by every node, says that a KESTREL run
// works on the board's files. Its life, and the calls that make it up:
//
//  1. The run looks for the name in a look of its own at the board
//     (NameCache::newLook), then makes the file with takeLockFile(). It is
//     made only when no entry of that name exists in any letter case (as
//     the listing of that look shows), in one step, so of two runs that
//     try at once only one gets it. In the same step (no signal can come
//     between) the file is guarded: from then on, a signal that ends the
//     process (SIGINT, SIGTERM, SIGHUP) removes it, but only while the
//     name still holds that very file (its device and inode: a
//     touch or a backup tool that changes its time changes nothing).
//  2. The run keeps the file open for its whole life and holds the proof
//     that it is alive: an advisory write lock (fcntl) on byte 1 of the
//     file, taken before one line naming the process and its machine is
//     written into it ("KESTREL lock of process 4242 on bbsbox"). The
//     system drops that lock the moment the process ends, however it ends,
//     so another node of the same machine that finds the line but no lock
//     knows at once that the run is gone (lookAtLock: Holder::Dead).
//     The run then decides that it holds the lock: what it learned of the
//     board's directories before (while it waited) may be out of date,
//     and it tells the name cache so (host.names().lockTaken()).
//  3. The run does its work. Another run that judges the lock stale or its
//     holder dead, or an operator's [F], may delete the file meanwhile and
//     make its own.
//  4. The run gives the lock back with releaseLockFile(): it deletes the
//     file only while the name holds that very file with its own line in
//     it, drops the signal guard in the same step, and closes the handle.
//
// A run that breaks a stale lock or one whose holder is dead, or deletes
// one for [F], uses removeGuarded(), with its own test of the file found
// under the guard; then it makes its own with takeLockFile().
//
// The guard among runs: removeGuarded() holds an advisory write lock
// (fcntl) on byte 0 of the lock file while it looks at the file at the name
// and deletes it. Every run takes it before deleting another run's file,
// so two runs never delete and re-create the name at once, and no run
// deletes a file another run has just made in its place. No other file is
// made or locked, so a node running another program still sees only the
// lock file. guardHolder() names a process that holds the guard (or any
// lock over byte 0) where the system tells.
//
// What can't be proven is judged by the file's age, as before: an empty
// lock file (a DOS node, an older KESTREL), a line from another machine
// (whose locks a shared drive may not pass on), a file system without
// locks.
//
// What each failure means:
//  - takeLockFile() returns nothing when the name is taken (in any case),
//    refused by the drive rules (a link to nothing, or out of the drive),
//    or made and deleted again at once by another run: the lock is not
//    free. A directory missing on the way, a refused create or a failing
//    close raise RunFailure (the file made is then removed, or left
//    guarded).
//  - removeGuarded() gives Kept when the name is free or holds a file not
//    to be removed, and Busy when another process held the guard for the
//    whole wait; both leave everything as it was. A handle or a name that
//    vanishes or goes stale (ENOENT, ESTALE: a file system that keeps no
//    deleted file open, NFS) is a race lost to another run: Kept. Where the
//    file system offers no locks (ENOLCK and the like) the look and the
//    delete go on unguarded; a lock file this user may not write is looked
//    at unguarded. A directory or a device at the name (EISDIR), a failing
//    look or a failing delete raise RunFailure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// Which file stands at a name: its identity, and its time of last change.
struct FileSeen {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;    ///< seconds since the Unix epoch
  std::int64_t modifiedNs = 0;  ///< and nanoseconds within that second
  bool sameFile(const FileSeen& other) const {
    return device == other.device && inode == other.inode;
  }
};

/// Creates an empty file only if no entry of that name exists (in any letter
/// case, as seen at that moment), and guards it for removal on a signal.
/// Returns the file made, or nothing when the name is taken. The file holds
/// no proof: it is a lock as a DOS node or an older KESTREL makes it.
std::optional<FileSeen> createExclusive(Host& host, std::string_view dosName);

/// The lock file this run made and holds open, with its proof.
struct OwnLockFile {
  FileSeen file;
  int fd = -1;        ///< open for the whole run; closing it drops the proof
  std::string proof;  ///< the line written into it ("" when none could be kept)
};

/// Creates the lock file as createExclusive() does, keeps it open, takes the
/// proof lock and writes the proof line. Where locks can't be had the file
/// stays empty and the other nodes judge it by its age.
std::optional<OwnLockFile> takeLockFile(Host& host, std::string_view dosName);

/// Whether the run that made a lock file is still at work, as far as
/// another node can tell without the file's age.
enum class Holder {
  Unknown,  ///< no proof to test: the age decides
  Alive,    ///< its proof lock is held (or another lock covers it)
  Dead,     ///< this machine's line in it, and nobody holds its proof lock
};

/// A lock file found at the name, and what became of its holder.
struct LockSeen : FileSeen {
  Holder holder = Holder::Unknown;
};

/// Looks at the lock file at the name: its identity, its time and its
/// holder. Nothing when the name holds no regular file any more, or its
/// handle vanished meanwhile (a race lost to another run).
std::optional<LockSeen> lookAtLock(Host& host, std::string_view dosName);

/// What became of a guarded removal.
enum class GuardedRemoval {
  Removed,  ///< the file was the one to remove, and it is gone
  Kept,     ///< the name is free, or holds a file not to be removed: untouched
  Busy,     ///< another run held the guard for the whole wait: untouched
};

/// Deletes the lock file at `dosName` under the guard, when `shouldRemove`
/// says so of the file that stands at the name then (looked at under the
/// guard, its holder included). Waits at most `waitMs` for the guard.
/// Deleting the file this run guards drops its signal guard.
GuardedRemoval removeGuarded(Host& host, std::string_view dosName,
                             const std::function<bool(const LockSeen&)>& shouldRemove,
                             std::int64_t waitMs);

/// Gives back this run's lock: deletes the file while the name still holds
/// that very file (device and inode) with this run's proof in it, under the
/// guard when the guard can be had within `waitMs` and without it after
/// that (no run breaks a lock whose holder is alive and which is not
/// stale, so a foreign lock on the file never makes a run leave its lock
/// behind). Then the handle is closed and the signal guard dropped.
/// Returns whether the file was deleted; a failing delete raises
/// RunFailure and leaves the handle open for another try.
bool releaseLockFile(Host& host, std::string_view dosName, OwnLockFile& own, std::int64_t waitMs);

/// Who holds the guard of the lock file at the name.
struct GuardHolder {
  bool held = false;  ///< another process holds a lock over the guard's byte
  long pid = 0;       ///< its process, where the system tells (0: unknown)
};
GuardHolder guardHolder(Host& host, std::string_view dosName);

/// The run is done with its lock file: a signal no longer removes it.
void dropLockGuard();

}  // namespace kestrel
