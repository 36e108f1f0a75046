// The ways a run ends. Only the run decides how it ends: the layers below
// report a result or throw a typed failure, and these turn it into an
// ending.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace kestrel {

/// The process exit status of an ending: 0 when the call was handled,
/// then 1 to 5 in the order of Ending.
int exitStatus(Ending ending);

/// Shows "ERROR!  " and the message on row 12, then FinishRun.
[[noreturn]] void ConfigurationErrorExit(Run& run, std::string_view message);

/// Shows "ECode error:" with `eCode` on row 22, gives back the lock this run
/// created and ends the program at once.
[[noreturn]] void ServiceFailureExit(Run& run, int eCode);

/// Gives back the lock this run created, reports run-time failure
/// `errorNumber` (screen, error log, a wait of up to 15 seconds) and ends
/// the program.
[[noreturn]] void RunTimeFailureHandler(Run& run, int errorNumber);

/// Another node took this run's lock over (the run was held up past its
/// lease): lets go of the lock without touching it, says so on the screen
/// and in the error log, and ends "lock not obtained", writing nothing
/// more.
[[noreturn]] void LockLostExit(Run& run);

/// Removes the lock file if this run created it, then EndProgram.
[[noreturn]] void FinishRun(Run& run, Ending ending);

/// Leaves the cursor at the start of row 24 in colours 7 on 0 and ends the
/// run (control goes back to whoever started it).
[[noreturn]] void EndProgram(Run& run, Ending ending);

}  // namespace kestrel
