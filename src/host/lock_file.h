// The board's lock file, from its creation to its removal.
//
// One file at one name, shared by every node, says that a KESTREL run
// works on the board's files. Its life, and the calls that make it up:
//
//  1. The run looks for the name in a look of its own at the board
//     (NameCache::newLook), then makes the file with createExclusive(). It
//     is made only when no entry of that name exists in any letter case
//     (as the listing of that look shows), in one step, so of two runs
//     that try at once only one gets it. In the same step (no signal can
//     come between) the file is guarded: from then on, a signal that ends
//     the process (SIGINT, SIGTERM, SIGHUP) removes it, but only while the
//     name still holds that very file.
//  2. The run decides that it holds the lock. What it learned of the
//     board's directories before (while it waited) may be out of date,
//     and it tells the name cache so: host.names().lockTaken().
//  3. The run does its work. Another run that judges the lock stale, or
//     an operator's [F], may delete the file meanwhile and make its own.
//  4. The run gives the lock back with removeGuarded(), asking to remove
//     only the file it made (FileSeen::sameAs). When that removal deletes
//     the file, it drops the signal guard in the same step. When the name
//     holds another file, or nothing, the file is left and the run drops
//     the guard itself with dropLockGuard() once it is done with the lock.
//
// A run that breaks a stale lock, or deletes one for [F], uses
// removeGuarded() too, with its own test of the file found under the
// guard; then it makes its own with createExclusive().
//
// The guard among runs: removeGuarded() holds an advisory write lock
// (fcntl) on the lock file itself while it looks at the file at the name
// and deletes it. Every run takes it before deleting, so two runs never
// delete and re-create the name at once, and no run deletes a file
// another run has just made in its place. No other file is made or locked,
// so a node running another program still sees only the lock file.
//
// What each failure means:
//  - createExclusive() returns nothing when the name is taken (in any
//    case), or refused by the drive rules (a link to nothing, or out of
//    the drive): the lock is not free. A directory missing on the way, a
//    refused create or a failing close raise RunFailure (the file made is
//    then removed, or left guarded).
//  - removeGuarded() gives Kept when the name is free or holds a file not
//    to be removed, and Busy when another run held the guard for the whole
//    wait; both leave everything as it was. Where the file system offers
//    no locks (ENOLCK and the like) the look and the delete go on
//    unguarded; a lock file this user may not write is looked at
//    unguarded. A directory or a device at the name (EISDIR), a failing
//    look or a failing delete raise RunFailure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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
  /// The same file, unchanged: a file made later in its place differs in
  /// its time even where it reuses the inode number.
  bool sameAs(const FileSeen& other) const {
    return sameFile(other) && modified == other.modified && modifiedNs == other.modifiedNs;
  }
};

/// Creates an empty file only if no entry of that name exists (in any letter
/// case, as seen at that moment), and guards it for removal on a signal.
/// Returns the file made, or nothing when the name is taken.
std::optional<FileSeen> createExclusive(Host& host, std::string_view dosName);

/// What became of a guarded removal.
enum class GuardedRemoval {
  Removed,  ///< the file was the one to remove, and it is gone
  Kept,     ///< the name is free, or holds a file not to be removed: untouched
  Busy,     ///< another run held the guard for the whole wait: untouched
};

/// Deletes the lock file at `dosName` under the guard, when `shouldRemove`
/// says so of the file that stands at the name then. Waits at most
/// `waitMs` for the guard. Deleting the file this run guards drops its
/// signal guard.
GuardedRemoval removeGuarded(Host& host, std::string_view dosName,
                             const std::function<bool(const FileSeen&)>& shouldRemove,
                             std::int64_t waitMs);

/// The run is done with its lock file: a signal no longer removes it.
void dropLockGuard();

}  // namespace kestrel
