// What a run's ending means, in the words of the node's log, and when a
// run that did not get KESTREL's lock is tried again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/ending_report.h"

namespace kestrel {

/// Everything known of one ended run.
struct EndedRun {
  int status = 0;               ///< exit status, or 128 + signal
  int startError = 0;           ///< the errno when the command could not be started
  bool stoppedAtLimit = false;  ///< got SIGTERM at the time limit
  bool killedAtLimit = false;   ///< and SIGKILL, for it did not end
  bool watcherStopped = false;  ///< the watcher itself was being stopped
  EndingReport report;          ///< what the run said of itself (may be empty)
};

/// The status 126 or 127 a command that could not be started ends with, as
/// a shell gives it.
int startFailureStatus(int startError);

/// The log's words for the ending, such as "status 0: the call was logged
/// (caller JOHN DOE)".
std::string endingText(const EndedRun& run, int limitSeconds);

/// How long to wait before the next run after "lock not obtained", or
/// nothing when no run fits in what is left of DOS's wait. The reruns left
/// are spread over that time with back-off: each wait is twice the one
/// before, and the last run still ends 5 s before DOS gives up (assuming it
/// takes as long as the last one).
std::optional<std::int64_t> rerunDelayMs(int rerunsLeft, std::int64_t requestAgeMs,
                                         std::int64_t lastRunMs, int dosWaitSeconds);

}  // namespace kestrel
