// The metrics file: the state's families in the text format that a
// monitoring system's node agent reads from its textfile directory, each
// family with its "# HELP" and "# TYPE" lines.
#pragma once

#include <string>
#include <string_view>

#include "metrics/metrics_state.h"

namespace kestrel {

// The families KESTREL writes.
inline constexpr std::string_view kRunsFamily = "kestrel_runs_total";
inline constexpr std::string_view kCallsFamily = "kestrel_calls_total";
inline constexpr std::string_view kLastCallFamily = "kestrel_last_call_timestamp_seconds";
inline constexpr std::string_view kLastSuccessFamily = "kestrel_last_success_timestamp_seconds";
inline constexpr std::string_view kRunTimeFamily = "kestrel_run_duration_seconds";
inline constexpr std::string_view kLockWaitFamily = "kestrel_lock_wait_seconds";
inline constexpr std::string_view kTakeOversFamily = "kestrel_lock_takeovers_total";
inline constexpr std::string_view kGuardFamily = "kestrel_lock_guard_unavailable_total";
inline constexpr std::string_view kFailuresFamily = "kestrel_failures_total";
inline constexpr std::string_view kOutputsFamily = "kestrel_outputs_written_total";
inline constexpr std::string_view kTasksFamily = "kestrel_tasks_total";
inline constexpr std::string_view kBuildInfoFamily = "kestrel_build_info";

/// The buckets of a histogram family (in milliseconds), empty for another.
const BucketBounds& bucketsOf(std::string_view family);

/// The metrics file's bytes for `state`, with `version` in
/// kestrel_build_info. A family without a series is left out.
std::string metricsText(const MetricsState& state, std::string_view version);

}  // namespace kestrel
