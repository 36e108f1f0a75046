#include "watch/run_endings.h"

#include <cerrno>

#include "host/event_wait.h"

namespace kestrel {

namespace {

/// What status 0 says of the call, by the outcome the run reported.
std::string handledText(const std::string& outcome) {
  if (outcome == "logged") return "the call was logged";
  if (outcome == "excluded") return "the call was left out by EXCLUDE=";
  if (outcome == "bypassed") return "the call was left out by BYPASS=";
  if (outcome == "already recorded") return "the call was already recorded";
  return "the call was handled";
}

// The time a run gets before DOS gives up, once it ended.
constexpr std::int64_t kDosMarginMs = 5000;

}  // namespace

int startFailureStatus(int startError) {
  return startError == ENOENT || startError == ENOTDIR ? 127 : 126;
}

std::string endingText(const EndedRun& run, int limitSeconds) {
  const std::string limit = std::to_string(limitSeconds);
  std::string text;
  if (run.startError) {
    text = "status " + std::to_string(startFailureStatus(run.startError)) +
           ": the command could not be started";
  } else if (run.killedAtLimit) {
    text = "killed at the time limit of " + limit + " s (it did not end on SIGTERM)";
  } else if (run.stoppedAtLimit) {
    text = "stopped at the time limit of " + limit + " s";
  } else {
    text = "status " + std::to_string(run.status);
    switch (run.status) {
      case 0:
        text += ": " + handledText(run.report.outcome);
        break;
      case 1:
        text += ": no valid data for the node in NODEINFO.DAT";
        break;
      case 2:
        text += ": the lock was not obtained";
        break;
      case 3:
        text += ": a configuration error";
        break;
      case 4:
        text += ": a service failure (ECode error)";
        break;
      case 5:
        text += ": a run-time failure or a plain-language message";
        break;
      case 6:
        text +=
            ": the call was recorded, but an extra (the call log or another output) "
            "could not be written";
        break;
      case 64:
        text += ": the command line was refused";
        break;
      case 126:
      case 127:
        text += ": the command could not be started";
        break;
      default:
        if (run.status > 128)
          text = "ended by signal " + std::to_string(run.status - 128) + " (" +
                 signalName(run.status - 128) + ")";
    }
  }
  if (!run.report.caller.empty()) text += " (caller " + run.report.caller + ")";
  if (run.watcherStopped) text += " (the watcher was stopped)";
  return text;
}

std::optional<std::int64_t> rerunDelayMs(int rerunsLeft, std::int64_t requestAgeMs,
                                         std::int64_t lastRunMs, int dosWaitSeconds) {
  if (rerunsLeft <= 0) return std::nullopt;
  const std::int64_t left = dosWaitSeconds * 1000LL - requestAgeMs - lastRunMs - kDosMarginMs;
  if (left <= 0) return std::nullopt;
  // Waits d, 2d, 4d ... for the reruns left add up to what is left, each
  // counted afresh after the run before it.
  const std::int64_t parts = (std::int64_t{1} << (rerunsLeft > 20 ? 20 : rerunsLeft)) - 1;
  return left / parts;
}

}  // namespace kestrel
