#include "run/node_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "errors/failure_handlers.h"
#include "host/ascii_text.h"
#include "host/clock.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "run/exits.h"
#include "run/run_state.h"
#include "services/dos_services.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

constexpr int kStaleMinutes = 2;
constexpr int kPauseSeconds = 3;
constexpr int kTryColumn = 57;  // just after the "=" of the retry line
// Passes in a row that found the name taken (or the stale file changed)
// without ever seeing a lock to wait for. A real race settles in one or two;
// a name that is taken but never shows up (a dangling link, say) would
// otherwise keep the run going round for ever.
constexpr int kContendedLimit = 100;

/// How one pass of the lock phase ended.
enum class Pass {
  Taken,          ///< this run holds the lock
  ServiceFailed,  ///< FindEntry failed; counted by the service retry rule
  Lost,           ///< the name was taken, or the stale file changed, under us
  LostAfterWait,  ///< the same, after waiting on a fresh lock
};

int minuteOf(const std::string& timeText) {
  return (timeText[3] - '0') * 10 + (timeText[4] - '0');
}

/// Minutes between two minute values, counted around the hour.
int minuteDistance(int a, int b) {
  const int plain = std::abs(a - b);
  return std::min(plain, 60 - plain);
}

int lockEntries(Run& run) {
  int count = 0;
  CountMatches(run.host, run.lockFilePath, count);
  return count;
}

/// Deletes the lock file. Another node may release it between the look and
/// the delete; a file that is gone by then is not a failure.
void removeLock(Run& run) {
  try {
    removeFile(run.host, run.lockFilePath);
  } catch (const RunFailure& f) {
    if (f.number != failureNumberForErrno(ENOENT, false) || lockEntries(run) > 0) throw;
  }
}

/// Clears the lock band and creates the lock file in one indivisible step.
/// Returns false when the name was taken at that moment.
bool createLock(Run& run) {
  clearBand(run, 8, 19);
  if (!createExclusive(run.host, run.lockFilePath, &run.lockHostPath)) return false;
  run.lockCreated = true;
  return true;
}

/// Breaks a stale lock. The file is looked at once more right before it is
/// deleted: when another node has broken it meanwhile and made its own, the
/// time of last change is no longer the one judged stale, and this run goes
/// back to the count instead of deleting the other node's fresh lock.
bool breakStaleLock(Run& run, const std::string& staleTime) {
  std::string timeNow = "  :  :  ";
  int code = 0;
  FindEntry(run.host, 0, timeNow, run.lockFilePath, 1, code);
  if (code != 0 || timeNow != staleTime) return false;
  removeLock(run);
  return createLock(run);
}

void writeTryNumber(Run& run, int attempt) {
  writeAt(run, 10, kTryColumn, rightAligned(std::to_string(attempt), 3));
}

/// Shows the retry display and waits for the other node. Returns true when
/// the lock file has gone (released, or deleted by [F]); false when the
/// operator cancelled or the tries ran out.
bool waitForOtherNode(Run& run) {
  setColour(run, 15, 0);
  writeAt(
      run, 10, 12,
      "KESTREL is running on another node -- RETRY =    of" + numberText(run.lockRetryLimit) + " ");
  writeAt(run, 12, 11, "Press  [SPACE]  to cancel retries, or  [F]  to FORCE start");
  for (int attempt = 1; attempt <= run.lockRetryLimit; ++attempt) {
    writeTryNumber(run, attempt);
    const std::string key = pause(run, kPauseSeconds);
    if (key == " ") return false;
    if ((key == "F" || key == "f") && lockEntries(run) > 0) removeLock(run);
    if (lockEntries(run) == 0) return true;
  }
  return false;
}

[[noreturn]] void lockNotObtained(Run& run) {
  clearBand(run, 8, 22);
  writeAt(run, 10, 12, "Unable to access KESTREL text files -- PROGRAM CANCELLED");
  FinishRun(run);
}

Pass lockPass(Run& run) {
  if (lockEntries(run) == 0) return createLock(run) ? Pass::Taken : Pass::Lost;
  std::string lockTime = "  :  :  ";
  FindEntry(run.host, 0, lockTime, run.lockFilePath, 1, run.eCode);
  if (run.eCode != 0) {
    countServiceFailure(run);
    return Pass::ServiceFailed;
  }
  run.serviceFailureCount = 0;
  const int now = minuteOf(timeOfDayText(localNow(run.host)));
  if (minuteDistance(now, minuteOf(lockTime)) > kStaleMinutes)
    return breakStaleLock(run, lockTime) ? Pass::Taken : Pass::Lost;
  if (!waitForOtherNode(run)) lockNotObtained(run);
  return createLock(run) ? Pass::Taken : Pass::LostAfterWait;
}

}  // namespace

void takeNodeLock(Run& run) {
  int lostInARow = 0;
  for (;;) {
    switch (lockPass(run)) {
      case Pass::Taken:
        return;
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
