#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callers/call_log.h"
#include "host/fake_host.h"
#include "metrics/metrics_state.h"
#include "metrics/metrics_text.h"
#include "metrics/metrics_update.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::string logLine(int node, int minute) {
  LoggedCall call;
  call.node = node;
  call.name = "JOHN SMITH";
  call.location = "Seattle, WA";
  call.rate = "2400";
  call.baud = 2400;
  call.date = {2026, 12, 25};
  call.time = CivilTime{0, 0, 0, 14, minute};
  call.when = "2026-12-25T14:03:00+01:00";
  return callLogLine(call);
}

std::int64_t counter(const MetricsState& state, const std::string& series) {
  const auto it = state.counters.find(series);
  return it == state.counters.end() ? -1 : it->second;
}

const std::string kNode3Logged = R"(kestrel_calls_total{node="3",outcome="logged"})";

TEST(MetricsStateTest, TheStateFileReadsBackAndAnythingElseIsRefused) {
  MetricsState state;
  addTo(state, kNode3Logged, 41);
  addTo(state, kNode3Logged);
  keepNewest(state, R"(kestrel_last_call_timestamp_seconds{node="3"})", 1798192980);
  keepNewest(state, R"(kestrel_last_call_timestamp_seconds{node="3"})", 1700000000);
  markFor(state, 2049, 131075).counted = 8812;
  const std::string text = stateText(state);
  const std::optional<MetricsState> back = parseState(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(stateText(*back), text);
  EXPECT_EQ(counter(*back, kNode3Logged), 42);
  EXPECT_EQ(back->times.at(R"(kestrel_last_call_timestamp_seconds{node="3"})"), 1798192980);

  // A state that cannot be read is never taken for an empty one: that
  // would send every counter back to 0.
  for (const std::string& bad : {
           std::string(""),
           std::string("kestrel-metrics-state 2\n"),
           text.substr(0, text.size() - 1),  // the last line torn
           text + "c kestrel_runs_total -1\n",
           text + "c kestrel_runs_total 12x\n",
           text + "c kestrel runs_total 1\n",
           text + "x kestrel_runs_total 1\n",
           text + "l 1 2\n",
       })
    EXPECT_FALSE(parseState(bad)) << bad;
}

TEST(MetricsTextTest, HistogramsAreCumulativeInSecondsAndEmptyFamiliesAreLeftOut) {
  MetricsState state;
  for (std::int64_t ms : {0, 150, 4000})
    observe(state, kRunTimeFamily, bucketsOf(kRunTimeFamily), ms);
  const std::string text = metricsText(state, "1.13");
  for (const char* line : {
           "# TYPE kestrel_run_duration_seconds histogram\n",
           "kestrel_run_duration_seconds_bucket{le=\"0.1\"} 1\n",
           "kestrel_run_duration_seconds_bucket{le=\"0.25\"} 2\n",
           "kestrel_run_duration_seconds_bucket{le=\"2.5\"} 2\n",
           "kestrel_run_duration_seconds_bucket{le=\"5\"} 3\n",
           "kestrel_run_duration_seconds_bucket{le=\"+Inf\"} 3\n",
           "kestrel_run_duration_seconds_sum 4.15\n",
           "kestrel_run_duration_seconds_count 3\n",
           "kestrel_build_info{version=\"1.13\"} 1\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_EQ(text.find("kestrel_calls_total"), std::string::npos) << text;
  // Every family that is there has its help and its type.
  for (std::size_t at = 0; (at = text.find("# TYPE ", at)) != std::string::npos; ++at) {
    const std::string family = text.substr(at + 7, text.find(' ', at + 7) - at - 7);
    EXPECT_NE(text.find("# HELP " + family + " "), std::string::npos) << family;
  }
}

TEST(MetricsUpdateTest, CallsAreCountedFromTheLogOnceWhateverHappensToIt) {
  TempDir dir;
  FakeHost host(dir.path());
  const std::string log = dir.at("CALLS.LOG");
  MetricsState state;
  struct Step {
    const char* what;
    std::string bytes;   ///< the log's bytes now
    bool replace;        ///< written as a new file (a rotation, --forget)
    std::int64_t node3;  ///< node 3's count after it
  };
  const std::string two = logLine(3, 1) + logLine(3, 2);
  const std::vector<Step> steps = {
      {"two calls", two, false, 2},
      {"nothing new", two, false, 2},
      {"a line still being written", two + logLine(3, 3).substr(0, 20), false, 2},
      {"that line ended", two + logLine(3, 3), false, 3},
      {"a torn line, then a call", two + logLine(3, 3) + "{\"node\":3,\"na\n" + logLine(5, 4),
       false, 3},
      {"rotated: a new log of one call", logLine(3, 5), true, 4},
      {"cut down in place", "", false, 4},
      {"a call after that", logLine(3, 6), false, 5},
  };
  for (const Step& step : steps) {
    if (step.replace) rename(log.c_str(), (log + ".1").c_str());
    writeFile(log, step.bytes);
    countNewLoggedCalls(host, state, "CALLS.LOG");
    EXPECT_EQ(counter(state, kNode3Logged), step.node3) << step.what;
  }
  EXPECT_EQ(counter(state, R"(kestrel_calls_total{node="5",outcome="logged"})"), 1);
  EXPECT_EQ(state.logs.size(), 2u);
  EXPECT_GT(state.times.at(R"(kestrel_last_call_timestamp_seconds{node="3"})"), 0);
}

TEST(MetricsUpdateTest, AStateItCannotReadOrAGuardHeldElsewhereChangesNothing) {
  TempDir dir;
  FakeHost host(dir.path());
  const MetricsFiles files = metricsFilesFor(dir.at("kestrel.prom"));
  auto countRun = [](MetricsState& state) { addTo(state, "kestrel_runs_total"); };
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(updateMetrics(host, files, "", "1.13", countRun));
  EXPECT_NE(readFile(files.metrics).find("kestrel_runs_total 2\n"), std::string::npos);

  // Another run holds the guard for longer than an update waits.
  const int other = open(files.guard.c_str(), O_RDWR);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const std::optional<MetricsProblem> held = updateMetrics(host, files, "", "1.13", countRun);
  close(other);
  ASSERT_TRUE(held);
  EXPECT_NE(held->what.find("held by another run"), std::string::npos);
  EXPECT_NE(readFile(files.metrics).find("kestrel_runs_total 2\n"), std::string::npos);

  writeFile(files.state, "counters, edited by hand\n");
  const std::optional<MetricsProblem> unreadable = updateMetrics(host, files, "", "1.13", countRun);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(readFile(files.state), "counters, edited by hand\n");
  EXPECT_NE(readFile(files.metrics).find("kestrel_runs_total 2\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrel
