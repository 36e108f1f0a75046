#include "watch/run_endings.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kestrel {
namespace {

EndedRun ended(int status, const char* outcome = "", const char* caller = "") {
  EndedRun run;
  run.status = status;
  run.report.outcome = outcome;
  run.report.caller = caller;
  return run;
}

TEST(RunEndingsTest, NamesEachEndingAsTheRunReportedIt) {
  EndedRun notStarted;
  notStarted.startError = ENOENT;
  EndedRun notExecutable;
  notExecutable.startError = EACCES;
  EndedRun atLimit = ended(143);
  atLimit.stoppedAtLimit = true;
  EndedRun killed = atLimit;
  killed.killedAtLimit = true;
  EndedRun stopped = ended(143);
  stopped.watcherStopped = true;
  const struct {
    EndedRun run;
    const char* text;
  } cases[] = {
      {ended(0, "logged", "JOHN DOE"), "status 0: the call was logged (caller JOHN DOE)"},
      {ended(0, "excluded", "SYSOP"), "status 0: the call was left out by EXCLUDE= (caller SYSOP)"},
      {ended(0, "bypassed", "X"), "status 0: the call was left out by BYPASS= (caller X)"},
      {ended(0, "already recorded", "JOHN DOE"),
       "status 0: the call was already recorded (caller JOHN DOE)"},
      {ended(0), "status 0: the call was handled"},
      {ended(1), "status 1: no valid data for the node in NODEINFO.DAT"},
      {ended(2), "status 2: the lock was not obtained"},
      {ended(5, "", "JOHN DOE"),
       "status 5: a run-time failure or a plain-language message (caller JOHN DOE)"},
      {ended(6, "logged", "JOHN DOE"),
       "status 6: the call was recorded, but an extra (the call log or another output) could "
       "not be written (caller JOHN DOE)"},
      {ended(64), "status 64: the command line was refused"},
      {ended(9), "status 9"},
      {ended(137), "ended by signal 9 (SIGKILL)"},
      {notStarted, "status 127: the command could not be started"},
      {notExecutable, "status 126: the command could not be started"},
      {atLimit, "stopped at the time limit of 30 s"},
      {killed, "killed at the time limit of 30 s (it did not end on SIGTERM)"},
      {stopped, "ended by signal 15 (SIGTERM) (the watcher was stopped)"},
  };
  for (const auto& c : cases) EXPECT_EQ(endingText(c.run, 30), c.text);
}

TEST(RunEndingsTest, RerunsAreSpreadOverWhatIsLeftOfDosWaitWithBackOff) {
  // 360 s of waiting, a fresh request and a run of 1 s: 354 s are left for
  // three runs, waits of a seventh, then twice, then four times that.
  ASSERT_TRUE(rerunDelayMs(3, 0, 1000, 360));
  EXPECT_EQ(*rerunDelayMs(3, 0, 1000, 360), 354000 / 7);
  std::int64_t age = 0;
  std::int64_t total = 0;
  std::int64_t last = 0;
  for (int left = 3; left > 0; --left) {
    const auto delay = rerunDelayMs(left, age, 1000, 360);
    ASSERT_TRUE(delay) << left;
    EXPECT_GT(*delay, last) << "each wait is longer than the one before";
    last = *delay;
    age += *delay + 1000;
    total += *delay + 1000;
  }
  EXPECT_LE(total, 360000 - 5000 + 1000) << "the last run still ends within the wait";
  EXPECT_FALSE(rerunDelayMs(0, 0, 1000, 360)) << "no reruns left";
  EXPECT_FALSE(rerunDelayMs(3, 355000, 1000, 360)) << "no run fits in what is left";
}

}  // namespace
}  // namespace kestrel
