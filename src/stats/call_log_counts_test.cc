#include "stats/call_log_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callers/call_log.h"
#include "host/fake_host.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::writeFile;

// A host that counts the reads of files.
class CountingHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  int faultFor(FileOp op, const std::string& hostPath) override {
    if (op == FileOp::Read) ++reads;
    return FakeHost::faultFor(op, hostPath);
  }
  int reads = 0;
};

LoggedCall loggedCall(const CivilTime& date, int hour, int node) {
  LoggedCall call;
  call.node = node;
  call.name = "CALLER " + std::to_string(node);
  call.location = "Anytown, ST";
  call.rate = "2400";
  call.baud = 2400;
  call.date = date;
  if (hour >= 0) call.time = CivilTime{0, 0, 0, hour, 30};
  return call;
}

const CivilTime kToday{2026, 12, 25};

struct Log {
  std::string text;
  std::vector<LoggedCall> calls;
  void add(const LoggedCall& c) {
    text += callLogLine(c);
    calls.push_back(c);
  }
};

// Calls of the last `days` days, oldest first, three a day.
Log yearsOfCalls(int days) {
  Log log;
  for (int ago = days - 1; ago >= 0; --ago)
    for (int k = 0; k < 3; ++k)
      log.add(loggedCall(dateOfDay(daysSinceEpoch(kToday) - ago), (ago * 7 + k * 5) % 24, 1 + k));
  return log;
}

void expectSameCounts(const UsageCounts& got, const UsageCounts& want) {
  EXPECT_EQ(got.hourly, want.hourly);
  EXPECT_EQ(got.daily, want.daily);
  EXPECT_EQ(got.periodCalls, want.periodCalls);
  EXPECT_EQ(got.untimedCalls, want.untimedCalls);
  EXPECT_EQ(got.todayCalls, want.todayCalls);
  EXPECT_EQ(got.perNode, want.perNode);
}

TEST(CallLogCountsTest, ReadsBackOnlyToTheFirstDayCountedAndCountsAsTheWholeLogWould) {
  TempDir dir;
  Log log = yearsOfCalls(2000);  // some 6,000 calls, about 900 KB
  // Lines that are no calls, among the newest.
  const std::string torn = "{\"node\":2,\"name\":\"TORN\",\"loc";
  log.text += torn + "\nnot a call\n\n{\"node\":\"one\"}\n";
  log.add(loggedCall(kToday, -1, 4));  // a record without a valid time
  writeFile(dir.at("WC/CALLS.LOG"), log.text);
  CountingHost host(dir.at("WC"));
  host.setEnv("KESTREL_DRIVE_C", dir.path());

  for (const int days : {1, 7, 30, 365}) {
    SCOPED_TRACE(days);
    host.reads = 0;
    const UsageCounts got = countCallLog(host, "C:\\WC\\CALLS.LOG", kToday, days);
    UsageCounts want = emptyCounts(kToday, days);
    for (const auto& c : log.calls) countCall(want, c);
    expectSameCounts(got, want);
    EXPECT_EQ(got.untimedCalls, 1);
    EXPECT_EQ(got.skippedLines, 3);  // the torn line, the text and the foreign object
    EXPECT_FALSE(got.readWholeLog);
    EXPECT_FALSE(countedSince(got));
    // 64 KiB pieces: a year of calls is some 165 KB.
    EXPECT_LE(host.reads, days == 365 ? 4 : 1);
  }
}

TEST(CallLogCountsTest, ALogYoungerThanThePeriodIsReadWholeAndNamesItsFirstDay) {
  TempDir dir;
  Log log = yearsOfCalls(10);
  writeFile(dir.at("WC/CALLS.LOG"), log.text);
  FakeHost host(dir.at("WC"));
  host.setEnv("KESTREL_DRIVE_C", dir.path());

  const UsageCounts counts = countCallLog(host, "C:\\WC\\CALLS.LOG", kToday, 30);
  EXPECT_TRUE(counts.readWholeLog);
  EXPECT_EQ(counts.periodCalls, 30);
  ASSERT_TRUE(countedSince(counts));
  EXPECT_EQ(isoDate(*countedSince(counts)), "2026-12-16");

  const UsageCounts none = countCallLog(host, "C:\\WC\\NOLOG.LOG", kToday, 30);
  EXPECT_EQ(none.periodCalls, 0);
  EXPECT_FALSE(countedSince(none));
}

TEST(CallLogCountsTest, CallsOutOfOrderDoNotEndTheReadingEarly) {
  TempDir dir;
  // The period's calls, then a call of long ago from a node whose clock
  // was wrong, and one of the day before the period logged late, after
  // midnight: the reading goes on past both to the older calls of the
  // period behind them.
  Log log;
  for (int ago = 40; ago >= 0; --ago)
    log.add(loggedCall(dateOfDay(daysSinceEpoch(kToday) - ago), 12, 1));
  for (int k = 0; k < kOlderCallsToStop - 2; ++k) log.add(loggedCall({1999, 1, 1}, 3, 2));
  log.add(loggedCall(dateOfDay(daysSinceEpoch(kToday) - 30), 23, 3));
  log.add(loggedCall(kToday, 0, 1));
  writeFile(dir.at("WC/CALLS.LOG"), log.text);
  FakeHost host(dir.at("WC"));
  host.setEnv("KESTREL_DRIVE_C", dir.path());

  const UsageCounts counts = countCallLog(host, "C:\\WC\\CALLS.LOG", kToday, 30);
  EXPECT_EQ(counts.periodCalls, 31);
  EXPECT_EQ(counts.todayCalls, 2);
  EXPECT_EQ(counts.perNode[2], 0);
}

}  // namespace
}  // namespace kestrel
