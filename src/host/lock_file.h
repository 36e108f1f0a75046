// The board's lock file, from its creation to its removal.
//
// One file at one name, shared by every node, says that a KESTREL run
// works on the board's files. DOS nodes and earlier versions only look
// whether it exists, and how old it is. Its life, and the calls that make
// it up:
//
//  1. The run looks for the name in a look of its own at the board
//     (NameCache::newLook), then makes the file with takeLockFile(), only
//     when no entry of that name exists in any letter case. The file is
//     made complete under a temporary name of the run's own: one line
//     naming its holder (host/lock_line.h: the machine by its boot id, the
//     process by its number and start time, a random token, the lease),
//     and an advisory write lock (fcntl) on byte 1, the proof that its
//     holder is alive, which the system drops the moment the process
//     ends. Then it is linked to the lock's name, which fails when the
//     name is taken: of two runs that try at once only one gets it, and no
//     node ever sees the lock without its line. In the same step (no
//     signal can come between) the file is guarded: a signal that ends
//     the process (SIGINT, SIGTERM, SIGHUP) removes it, but only while the
//     name still holds that very file (its device and inode).
//  2. The run keeps the file open for its whole life, and its heartbeat
//     (host/heartbeat.h) refreshes the file's time every second. Another
//     node judges the holder (lookAtLock): a line of this machine and PID
//     namespace by its process, one of this machine seen on the same
//     device from another namespace by its proof lock (Holder::Dead when
//     either is gone), and any lock by its heartbeat: a lock whose time
//     stands still for longer than the lease in its line may be taken
//     over, wherever its holder runs. A lock without a line (an empty
//     file: a DOS node, an earlier KESTREL) is judged by its age.
//  3. The run does its work. Another run that judges the lock left behind,
//     or an operator's [F], may remove the file meanwhile and make its own;
//     lockStillOurs() tells the run whether the name still holds its file.
//  4. The run gives the lock back with releaseLockFile(): the heartbeat
//     stops, and the file is removed as any lock is (below) while the name
//     holds that very file with its own line in it; the signal guard goes
//     in the same step, and the handle is closed.
//
// Removing a lock (removeGuarded(), and the release) never removes a lock
// made meanwhile: the file is renamed to a name of the run's own, read
// again there and compared with what was judged, and only then deleted. A
// file that proves to be another is linked back at the lock's name (a
// link never replaces a lock made there since) and stays.
//
// The guard among runs: removeGuarded() holds an advisory write lock
// (fcntl) on byte 0 of the lock file while it looks at the file at the name
// and removes it. Every run takes it before removing another run's file,
// so on one machine two runs never remove and re-create the name at once.
// guardHolder() names a process that holds the guard (or any lock over
// byte 0) where the system tells.
//
// What each failure means:
//  - takeLockFile() returns nothing when the name is taken (in any case),
//    refused by the drive rules (a link to nothing, or out of the drive),
//    or made and deleted again at once by another run: the lock is not
//    free. A directory missing on the way, a refused create or a failing
//    close raise RunFailure (the files made are then removed, or left
//    guarded).
//  - removeGuarded() gives Kept when the name is free or holds a file not
//    to be removed, and Busy when another process held the guard for the
//    whole wait; both leave everything as it was. A handle or a name that
//    vanishes or goes stale (ENOENT, ESTALE: a file system that keeps no
//    deleted file open, NFS) is a race lost to another run: Kept. Where the
//    file system offers no locks (ENOLCK and the like) the look and the
//    removal go on unguarded; a lock file this user may not write is
//    looked at unguarded. A directory or a device at the name (EISDIR), a
//    failing look or a failing removal raise RunFailure.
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
  /// The file opened for writing by its name, where `fd` was not (a local
  /// disk), and kept open like it: when the holder ends, however it ends,
  /// the system's closing it is news of the lock's name to waiting nodes.
  int named = -1;
};

/// Makes the lock file when its name is free, as createExclusive() does,
/// but with its line and proof lock in it from the first moment it has its
/// name: they go on a temporary file beside it, which is then linked into
/// place. Keeps it open, and starts its heartbeat. `leaseSeconds` is named
/// in the line. Where hard links can't be made the file is made at its
/// name and its line written after, as earlier versions did.
std::optional<OwnLockFile> takeLockFile(Host& host, std::string_view dosName, int leaseSeconds);

/// Whether the run that made a lock file is still at work, as far as
/// another node can tell without the file's age.
enum class Holder {
  Unknown,  ///< no proof to test (another machine, no line): its time decides
  Alive,    ///< its process is there, or its proof lock is held
  Dead,     ///< this machine's line, and its process or its proof lock gone
};

/// A lock file found at the name, and what became of its holder.
struct LockSeen : FileSeen {
  Holder holder = Holder::Unknown;
  std::int64_t changed = 0;    ///< its status's last change (the heartbeat sets it too)
  std::int64_t changedNs = 0;  ///< and nanoseconds within that second
  std::string text;            ///< its first bytes, the line if it has one
  int leaseSeconds = 0;        ///< named in its line; 0 for a lock without one
  std::string token;           ///< named in its line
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

/// Whether the name still holds this run's own lock file: the very file,
/// with this run's line in it. A failing look raises RunFailure.
bool lockStillOurs(Host& host, std::string_view dosName, const OwnLockFile& own);

/// Lets go of a lock file that is no longer this run's (another node took
/// it over): the heartbeat stops, the signal guard goes and the handle is
/// closed; nothing is removed.
void abandonLockFile(OwnLockFile& own);

/// Removes the locks that runs now gone left set aside beside `dosName`: a
/// run killed while it let go of its lock (or broke a left one) leaves that
/// lock under a temporary name and no lock, which nobody takes over. Only a
/// file whose line names a process of this boot and PID namespace that no
/// longer exists is removed, so nothing of another machine, container or
/// live run is touched. Never fails.
void removeSetAsideLocks(Host& host, std::string_view dosName);

/// Who holds the guard of the lock file at the name.
struct GuardHolder {
  bool held = false;  ///< another process holds a lock over the guard's byte
  long pid = 0;       ///< its process, where the system tells (0: unknown)
};
GuardHolder guardHolder(Host& host, std::string_view dosName);

/// The run is done with its lock file: a signal no longer removes it.
void dropLockGuard();

}  // namespace kestrel
