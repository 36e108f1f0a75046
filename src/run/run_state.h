// The state of one run, shared by every phase.
#pragma once

#include <array>
#include <string>

#include "callers/callers.h"
#include "config/config.h"
#include "host/screen.h"

namespace kestrel {

class Host;

/// Which failure handler is in force.
enum class FailureHandler { RunTime, Configuration };

/// Everything one run knows, from start-up to its ending.
struct Run {
  explicit Run(Host& h) : host(h), screen(&h) {}

  Host& host;
  Screen screen;

  // Start-up values.
  int nodeNumber = 1;
  std::string lockFilePath = "C:\\KESTREL.PUK";
  std::string errorLogName = "KESTREL.ERR";
  int lockRetryLimit = 50;
  std::array<int, 12> monthLengths{};

  // Filled by the phases.
  Config config;
  CallerRecord caller;
  CallerHistory history{};

  // Run flags.
  bool callExcluded = false;
  bool lockCreated = false;
  std::string lockHostPath;  ///< the lock file this run created

  // Failure handling.
  FailureHandler handler = FailureHandler::RunTime;
  int eCode = 0;
  int serviceFailureCount = 0;
  std::string configErrorText;

  /// The node information file's handle while it is open, else -1.
  int nodeInfoHandle = -1;
};

/// Thrown by EndProgram: the run is over and control goes back to whoever
/// started it (main, or a test).
struct ProgramEnded {};

}  // namespace kestrel
