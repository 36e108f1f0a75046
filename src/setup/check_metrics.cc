#include "setup/check_metrics.h"

#include <optional>
#include <string>

#include "host/clock.h"
#include "host/file_checks.h"
#include "host/files.h"
#include "host/host.h"
#include "host/run_failure.h"
#include "metrics/metrics_state.h"
#include "metrics/metrics_update.h"
#include "setup/check_report.h"

namespace kestrel {

namespace {

std::string whenText(std::int64_t seconds, std::int64_t now) {
  const LocalTime t = localTimeAt(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const std::int64_t ago = now - seconds;
  std::string since;
  if (ago < 0)
    since = "in the future: check the clock";
  else if (ago < 120)
    since = std::to_string(ago) + " seconds ago";
  else if (ago < 2 * 3600)
    since = std::to_string(ago / 60) + " minutes ago";
  else if (ago < 2 * 86400)
    since = std::to_string(ago / 3600) + " hours ago";
  else
    since = std::to_string(ago / 86400) + " days ago";
  return std::string(text) + " (" + since + ")";
}

}  // namespace

void checkMetrics(CheckReport& report, Host& host) {
  report.section("Metrics");
  const std::optional<MetricsFiles> files = configuredMetrics(host);
  if (!files) {
    report.add(Verdict::Note, std::string("no metrics file: ") + kMetricsVariable + " is not set");
    return;
  }
  const std::int64_t now = host.wallClockNs() / 1000000000;
  const PathStatus metrics = pathStatus(host, files->metrics);
  if (metrics.exists())
    report.add(Verdict::Ok, "metrics file " + hostText(files->metrics) + ", last written " +
                                whenText(metrics.modified, now));
  else
    report.add(Verdict::Note, "metrics file " + hostText(files->metrics) +
                                  ": not written yet; the next run writes it");

  try {
    const std::optional<std::string> text = readHostFile(host, files->state, kLargestState);
    if (!text) {
      report.add(Verdict::Note,
                 "no state file yet (" + hostText(files->state) + "): the counters start at 0");
    } else if (const std::optional<MetricsState> state = parseState(*text)) {
      report.add(Verdict::Ok, "state file " + hostText(files->state) + ": " +
                                  std::to_string(state->counters.size() + state->times.size()) +
                                  " series");
    } else {
      report.add(Verdict::Warn, "state file " + hostText(files->state) +
                                    " is no metrics state of KESTREL's: runs leave the "
                                    "metrics as they are");
      report.more("move it away to start the counters again from 0");
    }
  } catch (const RunFailure& f) {
    report.add(Verdict::Warn, "state file " + hostText(files->state) + " cannot be read (failure " +
                                  std::to_string(f.number) + ")");
  }

  const std::string dir = files->metrics.substr(0, files->metrics.rfind('/') + 1);
  if (const int err = accessError(host, dir.empty() ? "." : dir, true))
    report.add(Verdict::Warn, "runs cannot write in " + hostText(dir) + ": " + errnoText(err) +
                                  "; each run notes it in KESTREL.ERR");
}

}  // namespace kestrel
