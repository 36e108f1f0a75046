// The multi-node lock: one run at a time works on the shared files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/lock_file.h"

namespace kestrel {

class Console;
class Host;
class ServiceTally;

/// The lock file all nodes share, and the tries a run waits for it.
inline constexpr std::string_view kLockFilePath = "C:\\KESTREL.PUK";
inline constexpr int kLockRetryLimit = 50;
/// Each try of the wait for another node's lock lasts this long, or until
/// a key or the lock file's going ends it.
inline constexpr int kLockPauseSeconds = 3;
/// A lock whose minute is more than this far from the current one is stale
/// (a lock without a heartbeat: a DOS node's, an earlier version's).
inline constexpr int kStaleMinutes = 2;
/// How long a lock's heartbeat may stay still before any node may take it
/// over; named in the line of every lock this run makes.
inline constexpr int kLockLeaseSeconds = 10;
/// A run that has held its lock this long makes sure that it still does
/// before each file it puts in place: no other node can have taken over a
/// lock younger than its lease, so a shorter run pays nothing for it.
inline constexpr std::int64_t kFenceFreeMs = kLockLeaseSeconds * 1000 / 2;

/// Minutes between two minute values (0-59), counted around the hour: the
/// smaller of the plain difference and 60 minus it.
int minuteDistance(int a, int b);

/// Whether a lock file last changed in minute `lockMinute` is stale in
/// minute `nowMinute`. Hours, seconds and the date are not compared.
bool lockIsStale(int lockMinute, int nowMinute);

/// Whether a lock file may be taken over at once: its holder is gone (its
/// proof dead), or, last changed in minute `lockMinute`, it is stale in
/// minute `nowMinute`. A run judges every lock it finds by this, on every
/// try of its wait.
bool lockLeftBehind(Holder holder, int lockMinute, int nowMinute);

/// What the lock phase met on its way, for the board's metrics.
struct LockEvents {
  int tookOverDead = 0;           ///< lock files whose holder was gone
  int tookOverStale = 0;          ///< lock files broken by their age
  int forced = 0;                 ///< lock files removed by [F]
  bool guardUnavailable = false;  ///< another process kept the guard's lock
};

/// The lock this run holds.
struct HeldLock {
  OwnLockFile file;
  /// It took the place of a lock file left behind, broken as stale or
  /// deleted by [F]: the run that left it may have left temporary files too.
  bool tookOverLeftLock = false;
  /// When this run began to make it, on the monotonic clock.
  std::int64_t takenAtMs = 0;
};

/// Waits for or takes over another node's lock and creates this run's lock
/// file. Returns the lock once this run holds it; when the lock is not
/// obtained (cancelled, the wait's time ran out, or another process kept
/// the guard's lock through a try) it shows why and returns nothing. The
/// lock is judged on every try: a lock whose holder is gone (its proof
/// dead) or which is stale by its age is taken over then. Losing a race
/// for the lock to another node, a lock file that vanishes or goes stale
/// in any step included, is never a failure: the run goes back to its
/// lock pass. A persistent failure to look at the lock file throws
/// ServiceFailure; a lock name that holds a directory, a device or a link
/// to nothing throws RunFailure.
/// What it met on its way is added to `events` when given.
std::optional<HeldLock> takeNodeLock(Console& console, Host& host, ServiceTally& services,
                                     LockEvents* events = nullptr);

/// Whether this run still holds `lock`, taken at `takenAtMs`: always,
/// without a look, while it is younger than kFenceFreeMs; after that, while
/// the name holds its very file with its line. A failing look raises
/// RunFailure.
bool lockStillHeld(Host& host, const OwnLockFile& lock, std::int64_t takenAtMs);

/// Shows that the lock was not obtained (row 10).
void showLockNotObtained(Console& console);

/// Deletes this run's lock file `mine`, but only while the name still holds
/// that very file, and drops its signal guard and its handle either way.
void releaseNodeLock(Host& host, OwnLockFile& mine);

}  // namespace kestrel
