#include "metrics/metrics_text.h"

#include <array>

namespace kestrel {

namespace {

enum class Kind { Counter, Gauge, Histogram };

struct Family {
  std::string_view name;
  Kind kind;
  std::string_view help;
};

// Run time: a run without a wait takes well under a second; one that
// waited for another node's lock may take minutes.
const BucketBounds kRunTimeBuckets = {100, 250, 500, 1000, 2500, 5000, 10000, 30000, 60000, 180000};
// Lock wait: 0 when the lock was free; a node waits 3 seconds a try, 50 tries.
const BucketBounds kLockWaitBuckets = {0, 100, 1000, 3000, 10000, 30000, 60000, 150000};
const BucketBounds kNoBuckets = {};

constexpr std::array<Family, 12> kFamilies = {{
    {kBuildInfoFamily, Kind::Gauge, "The version of KESTREL that wrote this file."},
    {kRunsFamily, Kind::Counter,
     "Runs of KESTREL, by how they ended: the exit status and its name."},
    {kCallsFamily, Kind::Counter,
     "Calls handled, by node and outcome: logged, excluded (EXCLUDE=), bypassed (BYPASS=) or "
     "already recorded."},
    {kLastCallFamily, Kind::Gauge, "When a run last handled a call of this node (Unix time)."},
    {kLastSuccessFamily, Kind::Gauge, "When a run last ended with status 0 (Unix time)."},
    {kRunTimeFamily, Kind::Histogram, "How long runs took, from start to their ending."},
    {kLockWaitFamily, Kind::Histogram,
     "How long runs that reached the board's lock waited for it."},
    {kTakeOversFamily, Kind::Counter,
     "Lock files left behind and taken over: by a holder that is gone, by age, or by [F]."},
    {kGuardFamily, Kind::Counter,
     "Runs that could not have the lock file's guard because another process kept it."},
    {kFailuresFamily, Kind::Counter,
     "Failures that ended a run, by kind (runtime: the failure number of TRACEBACK; service: "
     "the ECode) and number."},
    {kTasksFamily, Kind::Counter,
     "The sysop's tasks on the stored calls (kestrel --rebuild, --forget), by exit status."},
    {kOutputsFamily, Kind::Counter, "Output files written: the save file and the bulletins."},
}};

std::string_view typeName(Kind kind) {
  switch (kind) {
    case Kind::Counter:
      return "counter";
    case Kind::Gauge:
      return "gauge";
    case Kind::Histogram:
      break;
  }
  return "histogram";
}

/// Milliseconds as seconds: "0.25", "3", "1.5".
std::string secondsText(std::int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  std::int64_t fraction = ms % 1000;
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, 3 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

/// Whether `series` belongs to family `name` (the name alone, or with labels).
bool inFamily(std::string_view series, std::string_view name) {
  return series.starts_with(name) && (series.size() == name.size() || series[name.size()] == '{');
}

std::string familySamples(const std::map<std::string, std::int64_t>& values,
                          std::string_view name) {
  std::string samples;
  for (auto it = values.lower_bound(std::string(name)); it != values.end(); ++it) {
    if (!it->first.starts_with(name)) break;
    if (inFamily(it->first, name)) samples += it->first + " " + std::to_string(it->second) + "\n";
  }
  return samples;
}

std::int64_t valueOf(const MetricsState& state, const std::string& series) {
  const auto it = state.counters.find(series);
  return it == state.counters.end() ? 0 : it->second;
}

std::string histogramSamples(const MetricsState& state, std::string_view family) {
  const std::string name(family);
  std::string samples;
  for (std::int64_t bound : bucketsOf(family)) {
    samples +=
        name + "_bucket{le=\"" + secondsText(bound) + "\"} " +
        std::to_string(valueOf(state, name + "_bucket{le_ms=\"" + std::to_string(bound) + "\"}")) +
        "\n";
  }
  const std::int64_t count = valueOf(state, name + "_count");
  samples += name + "_bucket{le=\"+Inf\"} " + std::to_string(count) + "\n";
  samples += name + "_sum " + secondsText(valueOf(state, name + "_sum_ms")) + "\n";
  samples += name + "_count " + std::to_string(count) + "\n";
  return samples;
}

}  // namespace

const BucketBounds& bucketsOf(std::string_view family) {
  if (family == kRunTimeFamily) return kRunTimeBuckets;
  if (family == kLockWaitFamily) return kLockWaitBuckets;
  return kNoBuckets;
}

std::string metricsText(const MetricsState& state, std::string_view version) {
  std::string text;
  for (const Family& family : kFamilies) {
    std::string samples;
    if (family.name == kBuildInfoFamily)
      samples = std::string(family.name) + "{version=\"" + std::string(version) + "\"} 1\n";
    else if (family.kind == Kind::Histogram)
      samples = histogramSamples(state, family.name);
    else
      samples =
          familySamples(family.kind == Kind::Counter ? state.counters : state.times, family.name);
    if (samples.empty()) continue;
    text += "# HELP " + std::string(family.name) + " " + std::string(family.help) + "\n";
    text += "# TYPE " + std::string(family.name) + " " + std::string(typeName(family.kind)) + "\n";
    text += samples;
  }
  return text;
}

}  // namespace kestrel
