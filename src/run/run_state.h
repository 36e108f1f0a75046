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
  LockNotObtained,     ///< another node kept the lock (or took it over): run it again
  ConfigurationError,  ///< "ERROR!  " and the configuration's message
  ServiceFailure,      ///< "ECode error:"
  RunTimeFailure,      ///< the failure report, or a plain-language notice
  /// The call is recorded in the save file and the bulletins, but an extra
  /// (the call log, an output beyond the bulletins) could not be written.
  ExtraNotWritten,
};

/// A file the run could not write and went on without.
struct NotWritten {
  std::string dosName;
  int errorNumber = 0;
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
  bool callerRead = false;  ///< `caller` holds this node's record
  CallerHistory history{};

  // Run flags.
  bool callExcluded = false;  ///< the final message says "unchanged - call excluded."
  bool lockCreated = false;
  OwnLockFile lockFile;  ///< the lock file this run created, once lockCreated
  /// The run took over a lock file left behind (see HeldLock).
  bool tookOverLeftLock = false;
  /// When it took the lock (monotonic), for the fence before each write.
  std::int64_t lockTakenMs = 0;

  /// The directory and file services' results and failures in a row.
  ServiceTally services;

  /// The extras this run could not write, each reported as it failed.
  std::vector<NotWritten> notWritten;

  Ending ending = Ending::CallHandled;

  // What the board's metrics count of this run.
  std::int64_t startMs = 0;                ///< the monotonic clock at start-up
  std::int64_t startWallMs = 0;            ///< the wall clock then, in milliseconds
  std::optional<std::int64_t> lockWaitMs;  ///< how long the lock phase took
  LockEvents lockEvents;                   ///< take-overs and the guard
  /// What became of the call: logged, excluded, bypassed or already
  /// recorded; nothing until the history phase has decided.
  std::optional<CallDecision> decision;
  int failureNumber = 0;         ///< of a run-time or service failure
  int outputsWritten = 0;        ///< files replaced: save file and bulletins
  bool metricsRecorded = false;  ///< the metrics have counted this run
};

/// Thrown by EndProgram: the run is over and control goes back to whoever
/// started it (main, or a test).
struct ProgramEnded {};

}  // namespace kestrel
