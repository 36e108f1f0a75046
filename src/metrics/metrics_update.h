// Bringing the metrics state and the metrics file up to date after a run:
// one read-modify-write of the state under its guard, then the metrics file
// written from it, both replaced whole, so a reader never sees a torn file
// and no counter ever goes back, whichever runs overlap or die.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "metrics/metrics_state.h"

namespace kestrel {

class Host;

/// The host setting (environment, or the board's settings file) that names
/// the metrics file, such as
/// /var/lib/prometheus/node-exporter/kestrel.prom.
inline constexpr const char* kMetricsVariable = "KESTREL_METRICS";

/// The metrics file and the two files of its own beside it.
struct MetricsFiles {
  std::string metrics;  ///< what the node agent reads
  std::string state;    ///< the counters between runs
  std::string guard;    ///< held while the state is read and replaced
};

/// The files for the metrics file at host path `metrics`: "kestrel.prom"
/// keeps its state in "kestrel.prom.state", guarded by
/// "kestrel.prom.state.lock". Neither ends in ".prom", so the node agent
/// reads only the metrics file.
MetricsFiles metricsFilesFor(const std::string& metrics);

/// The metrics files the host setting names, or nothing when it is unset
/// or empty.
std::optional<MetricsFiles> configuredMetrics(Host& host);

/// How long an update waits for another run's update to finish.
inline constexpr std::int64_t kMetricsGuardWaitMs = 5000;

/// The largest state file read.
inline constexpr std::size_t kLargestState = 1 << 20;

/// Why an update did not come through.
struct MetricsProblem {
  std::string what;  ///< for the error log: what failed, and where
  int number = 0;    ///< the failure number (as a TRACEBACK's), 0 for none
};

/// Holds the state's guard, reads the state (a missing file is a new,
/// empty state), counts the calls the call log `callLogDosName` ("" for
/// none) gained since it was last counted, applies `change`, and replaces
/// the state and then the metrics file. Returns the problem when it could
/// not; then neither file changed, or only the state (which the next
/// update writes out).
std::optional<MetricsProblem> updateMetrics(Host& host, const MetricsFiles& files,
                                            std::string_view callLogDosName,
                                            std::string_view version,
                                            const std::function<void(MetricsState&)>& change);

/// Counts the calls logged in the call log `callLogDosName` past its mark
/// in `state`, by node, and moves the mark to the end of its last whole
/// line. A log never seen before (a new one after a rotation) is counted
/// from its start; one shorter than its mark (cut down in place) too.
void countNewLoggedCalls(Host& host, MetricsState& state, std::string_view callLogDosName);

}  // namespace kestrel
