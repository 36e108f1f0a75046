#include "run/node_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/clock.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/run_failure.h"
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

constexpr int kPauseSeconds = 3;
constexpr int kRetryRow = 10;
constexpr int kTryColumn = 57;  // just after the "=" of the retry line
// Passes in a row that found the name taken (or the stale file changed)
// without ever seeing a lock to wait for. A real race settles in one or two;
// a name that is taken but never shows up (a dangling link, say) would
// otherwise keep the run going round for ever.
constexpr int kContendedLimit = 100;

/// How one pass of the lock phase ended.
enum class Pass {
  Taken,          ///< this run holds the lock
  NotObtained,    ///< cancelled, or the tries ran out
  ServiceFailed,  ///< FindEntry failed; counted by the service retry rule
  Lost,           ///< the name was taken, or the stale file changed, under us
  LostAfterWait,  ///< the same, after waiting on a fresh lock
};

bool sameTime(const FindEntryResult& a, const FindEntryResult& b) {
  return a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

/// Deletes the lock file. Another node may release it between the look and
/// the delete; a file that is gone by then is not a failure.
void removeLock(Host& host) {
  try {
    removeFile(host, kLockFilePath);
  } catch (const RunFailure& f) {
    if (f.number != failureNumberForErrno(ENOENT, false) || EntryExists(host, kLockFilePath)) throw;
  }
}

/// Clears the lock band and creates the lock file in one indivisible step.
/// Returns false when the name was taken at that moment.
bool createLock(Console& console, Host& host) {
  console.clearBand(kRecordTop, kRecordBottom);
  return createExclusive(host, kLockFilePath).has_value();
}

/// Breaks a stale lock. The file is looked at once more right before it is
/// deleted: when another node has broken it meanwhile and made its own, the
/// time of last change is no longer the one judged stale, and this run goes
/// back to the count instead of deleting the other node's fresh lock.
bool breakStaleLock(Console& console, Host& host, const FindEntryResult& stale) {
  const FindEntryResult now = FindEntry(host, kLockFilePath);
  if (now.eCode != 0 || !sameTime(now, stale)) return false;
  removeLock(host);
  return createLock(console, host);
}

/// Shows the retry display and waits for the other node. Returns true when
/// the lock file has gone (released, or deleted by [F]); false when the
/// operator cancelled or the tries ran out.
bool waitForOtherNode(Console& console, Host& host) {
  console.setColour(15, 0);
  console.writeAt(
      kRetryRow, 12,
      "KESTREL is running on another node -- RETRY =    of" + numberText(kLockRetryLimit) + " ");
  console.writeAt(kErrorRow, 11, "Press  [SPACE]  to cancel retries, or  [F]  to FORCE start");
  for (int attempt = 1; attempt <= kLockRetryLimit; ++attempt) {
    console.writeAt(kRetryRow, kTryColumn, rightAligned(std::to_string(attempt), 3));
    const std::string key = console.timedPause(kPauseSeconds);
    if (key == " ") return false;
    if ((key == "F" || key == "f") && EntryExists(host, kLockFilePath)) removeLock(host);
    if (!EntryExists(host, kLockFilePath)) return true;
  }
  return false;
}

void showLockNotObtained(Console& console) {
  console.clearBand(kRecordTop, kNoticeRow);
  console.writeAt(kRetryRow, 12, "Unable to access KESTREL text files -- PROGRAM CANCELLED");
}

Pass lockPass(Console& console, Host& host, ServiceTally& services) {
  if (!EntryExists(host, kLockFilePath))
    return createLock(console, host) ? Pass::Taken : Pass::Lost;
  const FindEntryResult lock = FindEntry(host, kLockFilePath);
  if (lock.eCode != 0) {
    services.failed(lock.eCode);
    return Pass::ServiceFailed;
  }
  services.succeeded();
  if (lockIsStale(lock.minute, localNow(host).minute))
    return breakStaleLock(console, host, lock) ? Pass::Taken : Pass::Lost;
  if (!waitForOtherNode(console, host)) {
    showLockNotObtained(console);
    return Pass::NotObtained;
  }
  return createLock(console, host) ? Pass::Taken : Pass::LostAfterWait;
}

}  // namespace

bool takeNodeLock(Console& console, Host& host, ServiceTally& services) {
  int lostInARow = 0;
  for (;;) {
    switch (lockPass(console, host, services)) {
      case Pass::Taken:
        return true;
      case Pass::NotObtained:
        return false;
      case Pass::ServiceFailed:
        break;
      case Pass::LostAfterWait:
        lostInARow = 0;
        break;
      case Pass::Lost:
        if (++lostInARow > kContendedLimit) raiseErrno(EEXIST);
        break;
    }
  }
}

}  // namespace kestrel
