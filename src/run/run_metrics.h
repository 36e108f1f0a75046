// What a run adds to the board's metrics, once, whatever its ending.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace kestrel {

/// The version the metrics name in kestrel_build_info.
inline constexpr std::string_view kMetricsVersion = "1.13";

/// The name of an ending in kestrel_runs_total.
std::string_view endingName(Ending ending);

/// Counts the run in the metrics file the host setting names (none: does
/// nothing): its ending, the call's outcome, its time, the lock's wait and
/// take-overs, its failure and the outputs it wrote. Only the first call
/// of a run counts. A metrics file that cannot be written is noted in the
/// error log; the run goes on as before.
void recordRunMetrics(Run& run, Ending ending);

}  // namespace kestrel
