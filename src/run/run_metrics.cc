#include "run/run_metrics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "errors/failure_report.h"
#include "host/cleanup.h"
#include "host/host.h"
#include "host/signal_epilogue.h"
#include "metrics/metrics_text.h"
#include "metrics/metrics_update.h"
#include "run/ending_report.h"
#include "run/exits.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

/// The version the metrics name in kestrel_build_info: the project's.
constexpr std::string_view kMetricsVersion = KESTREL_VERSION;

struct EndingRow {
  Ending ending;
  std::string_view name;
};

constexpr std::array<EndingRow, 7> kEndings = {{
    {Ending::CallHandled, "call_handled"},
    {Ending::NoValidData, "no_valid_data"},
    {Ending::LockNotObtained, "lock_not_obtained"},
    {Ending::ConfigurationError, "configuration_error"},
    {Ending::ServiceFailure, "service_failure"},
    {Ending::RunTimeFailure, "run_time_failure"},
    {Ending::ExtraNotWritten, "extra_not_written"},
}};

/// The outcome's label: the run's report's word for it, as a label's value
/// is written ("already recorded" as "already_recorded").
std::string outcomeName(CallDecision decision) {
  std::string name(outcomeWord(decision));
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

std::string runsSeries(Ending ending) {
  return seriesName(kRunsFamily, {{"ending", std::string(endingName(ending))},
                                  {"status", std::to_string(exitStatus(ending))}});
}

std::string_view taskName(Task task) {
  return task == Task::Rebuild ? "rebuild" : "forget";
}

/// A task's share: its ending, what it met at the lock, what it wrote.
void addTask(const Run& run, Ending ending, MetricsState& state) {
  for (Task task : {Task::Rebuild, Task::Forget})
    addTo(state,
          seriesName(kTasksFamily, {{"task", std::string(taskName(task))},
                                    {"status", std::to_string(exitStatus(ending))}}),
          task == run.task ? 1 : 0);
}

/// The series every metrics file shows, at 0 until something counts.
void addZeroSeries(MetricsState& state) {
  for (const EndingRow& row : kEndings) addTo(state, runsSeries(row.ending), 0);
  for (const char* reason : {"dead_holder", "stale", "forced"})
    addTo(state, seriesName(kTakeOversFamily, {{"reason", reason}}), 0);
  addTo(state, std::string(kGuardFamily), 0);
  addTo(state, std::string(kOutputsFamily), 0);
}

/// The run's share of the metrics.
void addRun(const Run& run, Ending ending, std::int64_t nowSeconds, std::int64_t runMs,
            MetricsState& state) {
  addZeroSeries(state);
  if (run.task == Task::Call) {
    addTo(state, runsSeries(ending));
    if (exitStatus(ending) == 0) keepNewest(state, std::string(kLastSuccessFamily), nowSeconds);
    observe(state, kRunTimeFamily, bucketsOf(kRunTimeFamily), runMs);
  } else {
    addTask(run, ending, state);
  }

  if (run.decision) {
    const std::string node = std::to_string(run.caller.node);
    // A logged call is counted from the call log when there is one, so
    // that a run killed after its append is counted too, and only once.
    if (*run.decision != CallDecision::Logged || run.config.callLogPath.empty())
      addTo(state,
            seriesName(kCallsFamily, {{"node", node}, {"outcome", outcomeName(*run.decision)}}));
    keepNewest(state, seriesName(kLastCallFamily, {{"node", node}}), nowSeconds);
  }

  if (run.lockWaitMs) observe(state, kLockWaitFamily, bucketsOf(kLockWaitFamily), *run.lockWaitMs);
  const LockEvents& lock = run.lockEvents;
  addTo(state, seriesName(kTakeOversFamily, {{"reason", "dead_holder"}}), lock.tookOverDead);
  addTo(state, seriesName(kTakeOversFamily, {{"reason", "stale"}}), lock.tookOverStale);
  addTo(state, seriesName(kTakeOversFamily, {{"reason", "forced"}}), lock.forced);
  addTo(state, std::string(kGuardFamily), lock.guardUnavailable ? 1 : 0);

  if (ending == Ending::RunTimeFailure || ending == Ending::ServiceFailure)
    addTo(state, seriesName(kFailuresFamily,
                            {{"kind", ending == Ending::ServiceFailure ? "service" : "runtime"},
                             {"number", std::to_string(run.failureNumber)}}));
  addTo(state, std::string(kOutputsFamily), run.outputsWritten);
}

std::string problemText(const MetricsProblem& problem) {
  return problem.what + (problem.number ? ", failure" + numberText(problem.number) : "");
}

void noteProblem(Run& run, const MetricsProblem& problem) {
  logNotice(run.host, "METRICS", problemText(problem));
}

}  // namespace

std::string_view endingName(Ending ending) {
  for (const EndingRow& row : kEndings)
    if (row.ending == ending) return row.name;
  return "unknown";
}

void noteCallLogReplaced(Run& run, const FileIdentity& identity, std::int64_t size) {
  try {
    const std::optional<MetricsFiles> files = configuredMetrics(run.host);
    if (!files) return;
    const std::optional<MetricsProblem> problem = updateMetrics(
        run.host, *files, run.config.callLogPath, kMetricsVersion, [&](MetricsState& state) {
          markFor(state, identity.device, identity.inode).counted = size;
        });
    if (problem) noteProblem(run, *problem);
  } catch (...) {
  }
}

void armSignalMetrics(Run& run) {
  if (run.task != Task::Call || !configuredMetrics(run.host)) return;
  const std::string started = std::to_string(run.startWallMs);
  armSignalEpilogue({started, run.config.callLogPath});
}

int recordSignalEnding(Host& host, int argc, const char* const* argv) {
  const int sig = argc > 1 ? std::atoi(argv[1]) : 0;
  const int status = 128 + sig;
  try {
    const std::optional<MetricsFiles> files = configuredMetrics(host);
    if (!files || argc < 4) return status;
    const std::int64_t nowMs = host.wallClockNs() / 1000000;
    const std::int64_t runMs = std::max<std::int64_t>(0, nowMs - std::atoll(argv[2]));
    const std::optional<MetricsProblem> problem =
        updateMetrics(host, *files, argv[3], kMetricsVersion, [&](MetricsState& state) {
          addZeroSeries(state);
          addTo(state, seriesName(kRunsFamily,
                                  {{"ending", "signal"}, {"status", std::to_string(status)}}));
          observe(state, kRunTimeFamily, bucketsOf(kRunTimeFamily), runMs);
        });
    if (problem) logNotice(host, "METRICS", problemText(*problem));
  } catch (...) {
  }
  return status;
}

void recordRunMetrics(Run& run, Ending ending) {
  if (run.metricsRecorded) return;
  run.metricsRecorded = true;
  // A signal meanwhile waits until the run has counted itself, and then
  // ends it without counting it again.
  const SignalsHeld held;
  disarmSignalEpilogue();
  try {
    const std::optional<MetricsFiles> files = configuredMetrics(run.host);
    if (!files) return;
    const std::int64_t nowSeconds = run.host.wallClockNs() / 1000000000;
    const std::int64_t runMs = run.host.monotonicMs() - run.startMs;
    const std::optional<MetricsProblem> problem =
        updateMetrics(run.host, *files, run.config.callLogPath, kMetricsVersion,
                      [&](MetricsState& state) { addRun(run, ending, nowSeconds, runMs, state); });
    if (problem) noteProblem(run, *problem);
  } catch (...) {
    // Counting the run must never change how it ends.
  }
}

}  // namespace kestrel
