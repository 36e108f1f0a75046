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

}  // namespace kestrel
