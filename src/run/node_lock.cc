#include "run/node_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/clock.h"
#include "host/error_codes.h"
#include "host/file_checks.h"
#include "host/host.h"
#include "host/lock_file.h"
#include "host/lock_watch.h"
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

bool lockLeftBehind(Holder holder, int lockMinute, int nowMinute) {
  return holder == Holder::Dead || lockIsStale(lockMinute, nowMinute);
}

namespace {

constexpr int kRetryRow = 10;
constexpr int kTryColumn = 57;  // just after the "=" of the retry line
// Passes in a row that lost the lock without ever waiting for it. A real
// race settles in one or two; this bound keeps a run that keeps losing
// from going round for ever.
constexpr int kContendedLimit = 100;
// After the first few, a lost pass waits a moment before the next, longer
// each time up to the last: a share whose names are cached for a second
// or more shows a lock gone or made only then, and a run that kept trying
// at once would use up its passes meanwhile.
constexpr int kQuickPasses = 3;
constexpr std::int64_t kLostWaitMostMs = 200;
// How long a run waits at once for another run that is deleting the same
// lock file. That takes a moment; past it, the wait goes on as a try of
// the waiting display.
constexpr std::int64_t kGuardWaitMs = 200;
constexpr std::int64_t kTryMs = kLockPauseSeconds * 1000;

/// How one pass of the lock phase ended.
enum class Pass {
  Taken,          ///< this run holds the lock
  NotObtained,    ///< cancelled, or the time of the wait ran out
  GuardHeld,      ///< another process kept the guard through a whole try
  ServiceFailed,  ///< FindEntry failed; counted by the service retry rule
  Lost,           ///< another run was quicker: the lock pass starts again
  Waited,         ///< one try of the wait is over: the lock is judged again
};

/// A heartbeat as a waiting node sees it: the lock file's identity, its
/// line's token, and the times the heartbeat sets.
struct Beat {
  std::uint64_t device = 0, inode = 0;
  std::string token;
  std::int64_t modified = 0, modifiedNs = 0, changed = 0, changedNs = 0;
  bool operator==(const Beat&) const = default;
};

// How often a waiting node looks again by itself: seldom where the watch
// tells of every change, often where it can't (another machine's holder).
constexpr int kCheckWatchedMs = 500;
constexpr int kCheckUnwatchedMs = 100;

/// What the passes of one lock phase carry from one to the next.
struct LockPhase {
  LockPhase(Console& c, Host& h, ServiceTally& s, LockEvents& e)
      : console(c), host(h), services(s), events(e) {}
  Console& console;
  Host& host;
  ServiceTally& services;
  /// When the waiting display first showed. The wait is bounded by its
  /// time: kLockRetryLimit tries of kLockPauseSeconds from then, however
  /// often a released lock went to another waiting node.
  std::optional<std::int64_t> waitStartMs;
  int lostInARow = 0;
  /// The one try of the wait that a guard held by another process gets.
  bool guardWaited = false;
  std::optional<OwnLockFile> taken;
  std::int64_t takenAtMs = 0;
  bool tookOverLeftLock = false;
  LockEvents& events;
  /// The last heartbeat seen, and when (monotonic) it was first seen so.
  std::optional<Beat> beat;
  std::int64_t beatSeenMs = 0;
  /// Wakes the wait when the lock is let go.
  LockWatch watch;
  /// When the wait last looked at the lock (monotonic).
  std::int64_t lastLookMs = 0;
};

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
  // The lease runs from before the lock can first be seen: a run held up
  // while it makes it counts that time as held.
  p.takenAtMs = p.host.monotonicMs();
  p.taken = takeLockFile(p.host, kLockFilePath, kLockLeaseSeconds);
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

/// Whether the heartbeat of the lock `seen` has stood still for longer than
/// its lease, as this node has watched it on its own monotonic clock (so
/// the machines' clocks need not agree). A lock seen for the first time,
/// or changed since it was last seen, starts the watch anew.
bool beatStopped(LockPhase& p, const LockSeen& seen) {
  const Beat beat{seen.device,     seen.inode,   seen.token,    seen.modified,
                  seen.modifiedNs, seen.changed, seen.changedNs};
  const std::int64_t now = p.host.monotonicMs();
  if (!p.beat || *p.beat != beat) {
    p.beat = beat;
    p.beatSeenMs = now;
    return false;
  }
  return now - p.beatSeenMs > static_cast<std::int64_t>(seen.leaseSeconds) * 1000;
}

/// Whether the lock file at the name may be taken over: its holder is
/// gone, its heartbeat stopped for longer than its lease, or, a lock
/// without a heartbeat, it is stale by its age (its minute `lockMinute`).
bool leftBehind(LockPhase& p, const LockSeen& seen, int lockMinute) {
  if (seen.holder == Holder::Dead) return true;
  if (seen.leaseSeconds > 0) return beatStopped(p, seen);
  return lockIsStale(lockMinute, localNow(p.host).minute);
}

/// The lock has gone, or its holder has: the current try ends early.
/// News only of other names in the lock's directory (another node's
/// files made, closed or removed there) leaves the lock as it was, and
/// wakes no look at it unless the last look is a while ago: with many
/// nodes waiting, each such look would be made by every one of them.
bool lockGoneOrLeft(LockPhase& p) {
  const std::int64_t now = p.host.monotonicMs();
  if (lockNewsRead(p.watch, kLockFilePath) == LockNews::Others &&
      now - p.lastLookMs < kCheckWatchedMs)
    return false;
  p.lastLookMs = now;
  if (!EntryExists(p.host, kLockFilePath)) return true;
  const std::optional<LockSeen> seen = lookAtLock(p.host, kLockFilePath);
  return !seen || leftBehind(p, *seen, localTimeAt(seen->modified).minute);
}

/// How one try of the wait ended.
enum class Try { Over, Cancelled, Forced, TimeUp };

/// One try of the waiting display: shows it (the first time) and the try
/// number, and waits until the try's three seconds are over, a key ends
/// it, or `endsEarly` holds. The tries are counted by the time since the
/// display first showed, so a try that ended early goes on with the same
/// number.
Try waitOneTry(LockPhase& p, const std::function<bool()>& endsEarly) {
  Console& console = p.console;
  if (!p.waitStartMs) {
    p.waitStartMs = p.host.monotonicMs();
    console.setColour(15, 0);
    console.writeAt(
        kRetryRow, 12,
        "KESTREL is running on another node -- RETRY =    of" + numberText(kLockRetryLimit) + " ");
    console.writeAt(kErrorRow, 11, "Press  [SPACE]  to cancel retries, or  [F]  to FORCE start");
  }
  const std::int64_t waited = p.host.monotonicMs() - *p.waitStartMs;
  const std::int64_t number = waited / kTryMs + 1;
  if (number > kLockRetryLimit) return Try::TimeUp;
  console.writeAt(kRetryRow, kTryColumn, rightAligned(std::to_string(number), 3));
  const std::int64_t left = number * kTryMs - waited;
  watchLock(p.host, kLockFilePath, p.watch);
  const int checkMs = p.watch.seesAll ? kCheckWatchedMs : kCheckUnwatchedMs;
  const std::string key = console.pauseWatching(left, endsEarly, p.watch.fd, checkMs);
  if (key == " ") return Try::Cancelled;
  if (key == "F" || key == "f") return Try::Forced;
  return Try::Over;
}

}  // namespace

void showLockNotObtained(Console& console) {
  console.clearBand(kRecordTop, kNoticeRow);
  console.writeAt(kRetryRow, 12, "Unable to access KESTREL text files -- PROGRAM CANCELLED");
}

namespace {

/// Another process kept the guard's lock on the lock file through a whole
/// try: no node can break or force the lock while it does. Says so, and
/// which process, where the system tells.
void showGuardHeld(Console& console, Host& host) {
  const GuardHolder holder = guardHolder(host, kLockFilePath);
  showLockNotObtained(console);
  const std::string who = holder.pid > 0 ? " (process " + std::to_string(holder.pid) + ")." : ".";
  console.showCentredAt(kErrorRow,
                        "Another process holds a lock on " + std::string(kLockFilePath) + who);
  console.showCentredAt(kErrorRow + 1,
                        "End it or have it let go of the file, then run this node again.");
}

/// Deletes the lock file, whichever node's it is ([F]). Under the guard, so
/// it does not cut into another run that is deleting it at that moment.
void forceLock(LockPhase& p) {
  if (removeGuarded(
          p.host, kLockFilePath, [](const LockSeen&) { return true; }, kGuardWaitMs) ==
      GuardedRemoval::Removed) {
    p.tookOverLeftLock = true;
    ++p.events.forced;
  }
}

/// Takes over a lock left behind (stale, or its holder dead). Under the
/// guard the file at the name is judged again: when another node has taken
/// it over meanwhile and made its own, that one is fresh and alive and
/// stays, and this run goes back to its pass. A guard that another process
/// keeps gets one try of the wait, with its display and keys.
Pass takeOver(LockPhase& p) {
  bool holderDead = false;
  const GuardedRemoval removed = removeGuarded(
      p.host, kLockFilePath,
      [&](const LockSeen& seen) {
        holderDead = seen.holder == Holder::Dead;
        return leftBehind(p, seen, localTimeAt(seen.modified).minute);
      },
      kGuardWaitMs);
  if (removed == GuardedRemoval::Removed) {
    p.tookOverLeftLock = true;
    ++(holderDead ? p.events.tookOverDead : p.events.tookOverStale);
    return createLock(p) ? Pass::Taken : Pass::Lost;
  }
  if (removed == GuardedRemoval::Kept) return Pass::Lost;
  if (p.guardWaited) return Pass::GuardHeld;
  p.guardWaited = true;
  auto guardFree = [&] {
    lockNewsRead(p.watch, kLockFilePath);
    return !EntryExists(p.host, kLockFilePath) || !guardHolder(p.host, kLockFilePath).held;
  };
  switch (waitOneTry(p, guardFree)) {
    case Try::Cancelled:
    case Try::TimeUp:
      return Pass::NotObtained;
    case Try::Forced:
    case Try::Over:
      break;
  }
  return Pass::Waited;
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
  // Judged on every pass, so a lock whose holder dies, or which grows
  // stale, while this run waits is taken over then.
  const std::optional<LockSeen> seen = lookAtLock(p.host, kLockFilePath);
  if (!seen) return Pass::Lost;  // gone meanwhile
  if (leftBehind(p, *seen, lock.minute)) return takeOver(p);
  switch (waitOneTry(p, [&] { return lockGoneOrLeft(p); })) {
    case Try::Cancelled:
    case Try::TimeUp:
      return Pass::NotObtained;
    case Try::Forced:
      forceLock(p);
      break;
    case Try::Over:
      break;
  }
  return Pass::Waited;
}

}  // namespace

namespace {

std::optional<HeldLock> lockPhaseLoop(LockPhase& p) {
  Console& console = p.console;
  Host& host = p.host;
  for (;;) {
    switch (lockPass(p)) {
      case Pass::Taken:
        return HeldLock{std::move(*p.taken), p.tookOverLeftLock, p.takenAtMs};
      case Pass::GuardHeld:
        p.events.guardUnavailable = true;
        showGuardHeld(console, host);
        return std::nullopt;
      case Pass::NotObtained:
        showLockNotObtained(console);
        return std::nullopt;
      case Pass::ServiceFailed:
        break;
      case Pass::Waited:
        p.lostInARow = 0;  // it waited its turn; losing now is a new race
        break;
      case Pass::Lost:
        if (++p.lostInARow > kContendedLimit) {
          showLockNotObtained(console);
          return std::nullopt;
        }
        if (p.lostInARow > kQuickPasses) {
          const int doubled = std::min(p.lostInARow - kQuickPasses, 6);
          const std::int64_t most = std::min<std::int64_t>(kLostWaitMostMs, 5 << doubled);
          host.sleepUntil(host.monotonicMs() + most / 2 +
                          host.chance(static_cast<unsigned>(most / 2 + 1)));
        }
        break;
    }
  }
}

}  // namespace

std::optional<HeldLock> takeNodeLock(Console& console, Host& host, ServiceTally& services,
                                     LockEvents* events) {
  LockEvents unused;
  LockPhase p(console, host, services, events ? *events : unused);
  return lockPhaseLoop(p);
}

bool lockStillHeld(Host& host, const OwnLockFile& lock, std::int64_t takenAtMs) {
  if (host.monotonicMs() - takenAtMs <= kFenceFreeMs) return true;
  return lockStillOurs(host, kLockFilePath, lock);
}

void releaseNodeLock(Host& host, OwnLockFile& mine) {
  releaseLockFile(host, kLockFilePath, mine, kGuardWaitMs);
}

}  // namespace kestrel
