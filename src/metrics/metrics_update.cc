#include "metrics/metrics_update.h"

#include <algorithm>
#include <array>

#include "callers/call_log.h"
#include "host/clock.h"
#include "host/error_codes.h"
#include "host/files.h"
#include "host/guard_file.h"
#include "host/host.h"
#include "host/log_file.h"
#include "host/run_failure.h"
#include "metrics/metrics_text.h"

namespace kestrel {

namespace {

void countLine(MetricsState& state, std::string_view line) {
  const std::optional<LoggedCall> call = parseCallLogLine(line);
  if (!call) return;  // torn or written by hand: never a call
  const std::string node = std::to_string(call->node);
  addTo(state, seriesName(kCallsFamily, {{"node", node}, {"outcome", "logged"}}));
  if (!call->time) return;
  LocalTime t;
  t.year = call->date.year;
  t.month = call->date.month;
  t.day = call->date.day;
  t.hour = call->time->hour;
  t.minute = call->time->minute;
  const std::int64_t seconds = secondsAtLocal(t);
  if (seconds >= 0) keepNewest(state, seriesName(kLastCallFamily, {{"node", node}}), seconds);
}

}  // namespace

MetricsFiles metricsFilesFor(const std::string& metrics) {
  const std::string state = metrics + ".state";
  return {metrics, state, state + ".lock"};
}

std::optional<MetricsFiles> configuredMetrics(Host& host) {
  const std::optional<std::string> path = host.environment(kMetricsVariable);
  if (!path || path->empty()) return std::nullopt;
  return metricsFilesFor(*path);
}

void countNewLoggedCalls(Host& host, MetricsState& state, std::string_view callLogDosName) {
  if (callLogDosName.empty()) return;
  LogFile log(host, callLogDosName);
  if (!log.exists()) return;
  LogMark& mark = markFor(state, log.device(), log.inode());
  if (mark.counted > log.size()) mark.counted = 0;
  std::array<char, 65536> piece;
  std::string line;
  bool overlong = false;
  for (std::int64_t at = mark.counted; at < log.size();) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(log.size() - at, piece.size()));
    const std::size_t got = log.readAt(at, piece.data(), want);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = piece[i];
      if (c != '\n') {
        if (line.size() < kLongestLogLine)
          line += c;
        else
          overlong = true;
        continue;
      }
      if (!overlong) countLine(state, line);
      line.clear();
      overlong = false;
      // Counted up to this line end; a line still being written is
      // counted by the next update.
      mark.counted = at + static_cast<std::int64_t>(i) + 1;
    }
    at += static_cast<std::int64_t>(got);
  }
}

std::optional<MetricsProblem> updateMetrics(Host& host, const MetricsFiles& files,
                                            std::string_view callLogDosName,
                                            std::string_view version,
                                            const std::function<void(MetricsState&)>& change) {
  const GuardFile guard(host, files.guard, kMetricsGuardWaitMs);
  if (!guard.held()) {
    if (guard.errorNumber() == 0)
      return MetricsProblem{files.guard + " held by another run for too long", 0};
    return MetricsProblem{files.guard + " cannot be opened or held",
                          failureNumberForErrno(guard.errorNumber(), false)};
  }
  std::string step = files.state;
  try {
    MetricsState state;
    if (const std::optional<std::string> text = readHostFile(host, files.state, kLargestState)) {
      const std::optional<MetricsState> kept = parseState(*text);
      // Starting again from nothing would send every counter back: the
      // file stays as it is for the sysop to look at.
      if (!kept) return MetricsProblem{files.state + " is no metrics state of this version", 0};
      state = *kept;
    }
    step = callLogDosName.empty() ? files.state : std::string(callLogDosName);
    countNewLoggedCalls(host, state, callLogDosName);
    change(state);
    step = files.state;
    ReplacedFile stateFile(host, HostPath{files.state}, true);
    stateFile.write(stateText(state));
    stateFile.commit();
    step = files.metrics;
    ReplacedFile metricsFile(host, HostPath{files.metrics}, false);
    metricsFile.write(metricsText(state, version));
    metricsFile.commit();
  } catch (const RunFailure& f) {
    return MetricsProblem{step + " not written", f.number};
  }
  return std::nullopt;
}

}  // namespace kestrel
