// The state of one run, the one holder of everything the phases hand on.
#pragma once

#include <array>
#include <string>

#include "callers/callers.h"
#include "config/config.h"
#include "console/console.h"
#include "host/lock_file.h"
#include "host/screen.h"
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
  /// The call is recorded in the save file and the bulletins, but an extra
  /// (an InterBBS packet or the store of posts) could not be written.
  ExtraNotWritten,
};

/// Everything one run knows, from start-up to its ending.
struct Run {
  explicit Run(Host& h) : host(h), screen(&h), console(h, screen) {}

  Host& host;
  Screen screen;
  Console console;

  // Start-up values.
  int nodeNumber = 1;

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
  /// The failure number of an extra that could not be written (0: none).
  int extraFailure = 0;

  /// The directory and file services' results and failures in a row.
  ServiceTally services;

  Ending ending = Ending::CallHandled;
};

/// Thrown by EndProgram: the run is over and control goes back to whoever
/// started it (main, or a test).
struct ProgramEnded {};

}  // namespace kestrel
