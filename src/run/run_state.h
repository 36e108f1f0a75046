// The state of one run, the one holder of everything the phases hand on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "callers/caller_history.h"
#include "callers/callers.h"
#include "config/config.h"
#include "console/console.h"
#include "host/lock_file.h"
#include "host/screen.h"
#include "run/node_lock.h"
#include "services/service_failure.h"

namespace kestrel {

class Host;

/// How a run ended. Each ending has an exit status of its own.
enum class Ending {
  CallHandled,         ///< logged, excluded, or already recorded
  NoValidData,         ///< this node's record holds no call
  LockNotObtained,     ///< another node kept the lock: cancelled or out of tries
  ConfigurationError,  ///< "ERROR!  " and the configuration's message
  ServiceFailure,      ///< "ECode error:"
  RunTimeFailure,      ///< the failure report, or a plain-language notice
};

/// What a run is for: the call that just ended, or one of the sysop's
/// tasks on the stored calls.
enum class Task {
  Call,     ///< the run after a call
  Rebuild,  ///< kestrel --rebuild: every output from the stored calls
  Forget,   ///< kestrel --forget NAME: every call of a caller removed
};

/// Everything one run knows, from start-up to its ending.
struct Run {
  explicit Run(Host& h) : host(h), screen(&h), console(h, screen) {}

  Host& host;
  Screen screen;
  Console console;

  // Start-up values.
  int nodeNumber = 1;
  Task task = Task::Call;
  std::string forgetName;  ///< --forget's name, as given

  /// Lines for standard output after the screen: what a task did.
  std::vector<std::string> report;

  // Filled by the phases.
  Config config;
  CallerRecord caller;
  CallerHistory history{};

  // Run flags.
  bool callExcluded = false;
  bool lockCreated = false;
  OwnLockFile lockFile;  ///< the lock file this run created, once lockCreated
  /// The run took over a lock file left behind (see HeldLock).
  bool tookOverLeftLock = false;

  /// The directory and file services' results and failures in a row.
  ServiceTally services;

  Ending ending = Ending::CallHandled;

  // What the board's metrics count of this run.
  std::int64_t startMs = 0;                ///< the monotonic clock at start-up
  std::optional<std::int64_t> lockWaitMs;  ///< how long the lock phase took
  LockEvents lockEvents;                   ///< take-overs and the guard
  std::optional<CallDecision> decision;    ///< what the history phase decided
  int failureNumber = 0;                   ///< of a run-time or service failure
  int outputsWritten = 0;                  ///< files replaced: save file and bulletins
  bool metricsRecorded = false;            ///< the metrics have counted this run
};

/// Thrown by EndProgram: the run is over and control goes back to whoever
/// started it (main, or a test).
struct ProgramEnded {};

}  // namespace kestrel
