// The endings of a failed run: the run-time failure report with its error
// log entry, the configuration-time handler and the service failure exit.
#pragma once

namespace kestrel {

struct Run;

/// Reports a run-time failure on rows 20 to 23, appends an entry to
/// KESTREL.ERR (not for 70, 71 and 72, which get plain-language notices),
/// waits up to 15 seconds for a key and ends the program.
[[noreturn]] void RunTimeFailureHandler(Run& run, int errorNumber);

/// Turns any failure while the configuration is read into the bad-format
/// configuration error.
[[noreturn]] void ConfigurationFailureHandler(Run& run);

/// Shows "ECode error:" with the last result code on row 22 and ends the
/// program at once.
[[noreturn]] void ServiceFailureExit(Run& run);

/// Counts one failed service call; the 101st failure in a row ends the run
/// through ServiceFailureExit.
void countServiceFailure(Run& run);

/// Hands a caught failure to the handler in force.
[[noreturn]] void handleFailure(Run& run, int errorNumber);

}  // namespace kestrel
