// What a run adds to the board's metrics, once, whatever its ending.
#pragma once

#include <string_view>

#include "host/files.h"
#include "run/run_state.h"

namespace kestrel {

/// The name of an ending in kestrel_runs_total.
std::string_view endingName(Ending ending);

/// Counts the run in the metrics file the host setting names (none: does
/// nothing): its ending, the call's outcome, its time, the lock's wait and
/// take-overs, its failure and the outputs it wrote. Only the first call
/// of a run counts. A metrics file that cannot be written is noted in the
/// error log; the run goes on as before.
void recordRunMetrics(Run& run, Ending ending);

/// Tells the metrics that the call log is about to be replaced by the file
/// `identity`, of `size` bytes, whose calls are all counted already (the
/// calls of a forgotten caller taken out). Nothing without metrics; a
/// failure is noted in the error log.
void noteCallLogReplaced(Run& run, const FileIdentity& identity, std::int64_t size);

/// Makes a signal that ends the run (SIGINT, SIGTERM, SIGHUP) count too:
/// after the signal's cleanup the program starts again only to count the
/// ending (see host/signal_epilogue.h). Nothing without metrics or for a
/// sysop's task. Called at the start and once the configuration is known.
void armSignalMetrics(Run& run);

/// The fresh image's work: counts a run that signal `arguments[0]` ended
/// (started at the wall-clock milliseconds `arguments[1]`, its call log
/// `arguments[2]`) and returns the exit status, 128 + the signal.
int recordSignalEnding(Host& host, int argc, const char* const* argv);

}  // namespace kestrel
