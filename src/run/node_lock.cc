#include "run/node_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/clock.h"
#include "host/error_codes.h"
#include "host/file_checks.h"
#include "host/host.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "services/service_failure.h"

namespace kestrel {

int minuteDistance(int a, int b) {
  const int plain = std::abs(a - b);
  return std::min(plain, 60 - plain);
}

bool lockIsStale(int lockMinute, int nowMinute) {
  return minuteDistance(lockMinute, nowMinute) > kStaleMinutes;
}

namespace {

constexpr int kRetryRow = 10;
constexpr int kTryColumn = 57;  // just after the "=" of the retry line
// Passes in a row that lost the lock without ever waiting for it. A real
// race settles in one or two; this bound keeps a run that keeps losing
// from going round for ever.
constexpr int kContendedLimit = 100;
// How long a run waits for another run that is deleting the same lock
// file. That takes a moment; a run that takes longer has stalled.
constexpr std::int64_t kGuardWaitMs = 2000;

/// How one pass of the lock phase ended.
enum class Pass {
  Taken,          ///< this run holds the lock
  NotObtained,    ///< cancelled, or the tries ran out
  ServiceFailed,  ///< FindEntry failed; counted by the service retry rule
  Lost,           ///< another run was quicker: the lock pass starts again
};

/// What the passes of one lock phase carry from one to the next.
struct LockPhase {
  Console& console;
  Host& host;
  ServiceTally& services;
  /// Tries of the waiting display used so far. A run that loses a released
  /// lock to another waiting node goes on counting, so that the whole wait
  /// is at most kLockRetryLimit tries.
  int triesUsed = 0;
  int lostInARow = 0;
  std::optional<FileSeen> taken;
  bool tookOverLeftLock = false;
};

bool staleNow(Host& host, int lockMinute) {
  return lockIsStale(lockMinute, localNow(host).minute);
}

/// A lock name that holds no lock file (a directory, a device, a link to
/// nothing) never goes away by itself, and no node can take the lock while
/// it stands: the run ends with a failure that names it, 75 for a directory
/// or a device and 58 for a link to nothing, rather than waiting or retrying.
void refuseBrokenLockName(Host& host) {
  switch (entryKindOf(host, kLockFilePath)) {
    case EntryKind::Directory:
    case EntryKind::Other:
      raiseErrno(EISDIR);
    case EntryKind::DanglingLink:
      raiseErrno(EEXIST);
    case EntryKind::Missing:
    case EntryKind::File:
      return;
  }
}

/// Creates the lock file in one indivisible step and clears the lock band.
/// Returns false when the name was taken at that moment.
bool createLock(LockPhase& p) {
  p.taken = createExclusive(p.host, kLockFilePath);
  if (!p.taken) {
    refuseBrokenLockName(p.host);
    return false;
  }
  // Held now: other nodes may have changed any directory while this run
  // waited, so what it listed before only proposes names from here on.
  p.host.names().lockTaken();
  p.console.clearBand(kRecordTop, kRecordBottom);
  return true;
}

/// Deletes the lock file, whichever node's it is ([F]). Under the guard, so
/// it does not cut into another run that is deleting it at that moment.
void forceLock(Host& host) {
  removeGuarded(
      host, kLockFilePath, [](const FileSeen&) { return true; }, kGuardWaitMs);
}

/// Breaks a stale lock and takes it. Under the guard the file at the name
/// is judged again: when another node has broken it meanwhile and made its
/// own, that one is fresh and stays, and this run goes back to the count.
bool breakStaleLock(LockPhase& p) {
  const GuardedRemoval removed = removeGuarded(
      p.host, kLockFilePath,
      [&](const FileSeen& seen) { return staleNow(p.host, localTimeAt(seen.modified).minute); },
      kGuardWaitMs);
  if (removed != GuardedRemoval::Removed) return false;
  p.tookOverLeftLock = true;
  return createLock(p);
}

/// Shows the retry display and waits for the other node. Returns true when
/// the lock file has gone (released, or deleted by [F]); false when the
/// operator cancelled or the tries ran out. A try ends early when the lock
/// file goes, as it does for a key.
bool waitForOtherNode(LockPhase& p) {
  Console& console = p.console;
  console.setColour(15, 0);
  console.writeAt(
      kRetryRow, 12,
      "KESTREL is running on another node -- RETRY =    of" + numberText(kLockRetryLimit) + " ");
  console.writeAt(kErrorRow, 11, "Press  [SPACE]  to cancel retries, or  [F]  to FORCE start");
  auto lockGone = [&] { return !EntryExists(p.host, kLockFilePath); };
  while (p.triesUsed < kLockRetryLimit) {
    ++p.triesUsed;
    console.writeAt(kRetryRow, kTryColumn, rightAligned(std::to_string(p.triesUsed), 3));
    const std::string key = console.timedPause(kLockPauseSeconds, lockGone);
    if (key == " ") return false;
    if ((key == "F" || key == "f") && !lockGone()) {
      forceLock(p.host);
      p.tookOverLeftLock = true;
    }
    if (lockGone()) return true;
  }
  return false;
}

void showLockNotObtained(Console& console) {
  console.clearBand(kRecordTop, kNoticeRow);
  console.writeAt(kRetryRow, 12, "Unable to access KESTREL text files -- PROGRAM CANCELLED");
}

Pass lockPass(LockPhase& p) {
  // Each pass looks at the lock afresh; within it the listing made for
  // that look also serves the lock's creation.
  p.host.names().newLook();
  if (!EntryExists(p.host, kLockFilePath)) return createLock(p) ? Pass::Taken : Pass::Lost;
  // A directory or a device is no lock file: say so instead of retrying
  // or waiting for it.
  refuseBrokenLockName(p.host);
  const FindEntryResult lock = FindEntry(p.host, kLockFilePath);
  if (lock.eCode != 0) {
    p.services.failed(lock.eCode);
    return Pass::ServiceFailed;
  }
  p.services.succeeded();
  if (staleNow(p.host, lock.minute)) return breakStaleLock(p) ? Pass::Taken : Pass::Lost;
  if (!waitForOtherNode(p)) {
    showLockNotObtained(p.console);
    return Pass::NotObtained;
  }
  p.lostInARow = 0;  // it waited its turn; losing now is a new race
  return createLock(p) ? Pass::Taken : Pass::Lost;
}

}  // namespace

std::optional<HeldLock> takeNodeLock(Console& console, Host& host, ServiceTally& services) {
  LockPhase p{console, host, services, 0, 0, std::nullopt, false};
  for (;;) {
    switch (lockPass(p)) {
      case Pass::Taken:
        return HeldLock{*p.taken, p.tookOverLeftLock};
      case Pass::NotObtained:
        return std::nullopt;
      case Pass::ServiceFailed:
        break;
      case Pass::Lost:
        if (++p.lostInARow > kContendedLimit) raiseErrno(EEXIST);
        break;
    }
  }
}

void releaseNodeLock(Host& host, const FileSeen& mine) {
  // A look that fails finds nothing as well, and a lock left behind keeps
  // every other node waiting until it goes stale: look once more.
  auto isMine = [&](const FileSeen& seen) { return seen.sameAs(mine); };
  for (int look = 0; look < 2; ++look) {
    if (removeGuarded(host, kLockFilePath, isMine, kGuardWaitMs) != GuardedRemoval::Kept) break;
  }
  // Removed, the guard went with the file; otherwise the file is not this
  // run's to remove any more.
  dropLockGuard();
}

}  // namespace kestrel
