#include "stats/usage_counts.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace kestrel {
namespace {

LoggedCall call(int y, int m, int d, int hour, int node = 1) {
  LoggedCall c;
  c.date = {y, m, d};
  if (hour >= 0) c.time = CivilTime{y, m, d, hour, 0};
  c.node = node;
  return c;
}

UsageCounts counted(const CivilTime& today, int days, const std::vector<LoggedCall>& calls) {
  UsageCounts counts = emptyCounts(today, days);
  for (const auto& c : calls) countCall(counts, c);
  counts.readWholeLog = true;
  return counts;
}

TEST(UsageCountsTest, DaysAcrossAMonthEndAndAYearEndEachCountTheirOwnCalls) {
  // Today is 2027-01-05: the day chart runs from 2026-12-23.
  const CivilTime today{2027, 1, 5};
  const UsageCounts counts =
      counted(today, 30,
              {call(2026, 12, 22, 10), call(2026, 12, 23, 23), call(2026, 12, 31, 23),
               call(2027, 1, 1, 0), call(2027, 1, 1, 0), call(2027, 1, 5, 12)});
  EXPECT_EQ(isoDate(dailyBarDate(counts, 0)), "2026-12-23");
  EXPECT_EQ(isoDate(dailyBarDate(counts, 8)), "2026-12-31");
  EXPECT_EQ(isoDate(dailyBarDate(counts, 9)), "2027-01-01");
  std::array<std::int64_t, kDailyBars> daily{};
  daily[0] = 1, daily[8] = 1, daily[9] = 2, daily[13] = 1;
  EXPECT_EQ(counts.daily, daily);  // days with no call stay zero
  EXPECT_EQ(counts.periodCalls, 6);
  EXPECT_EQ(counts.todayCalls, 1);
  EXPECT_EQ(counts.hourly[23], 2);
  EXPECT_EQ(counts.hourly[0], 2);
}

TEST(UsageCountsTest, TheCallsOfThePeriodAloneAreCountedAndTheLogsStartIsNamed) {
  const CivilTime today{2026, 12, 25};
  // Period of 7 days: 12-19 to 12-25. A call dated after today (a node's
  // clock set wrong) and one before the period are passed over.
  UsageCounts counts = counted(today, 7,
                               {call(2026, 12, 18, 9, 2), call(2026, 12, 19, 9, 2),
                                call(2026, 12, 25, 20, 3), call(2026, 12, 26, 20, 3)});
  EXPECT_EQ(counts.periodCalls, 2);
  EXPECT_EQ(counts.perNode[2], 1);
  EXPECT_EQ(counts.perNode[3], 1);
  EXPECT_EQ(counts.daily[kDailyBars - 8], 1);  // the day chart reaches further back
  EXPECT_FALSE(countedSince(counts));          // the log reaches before the period

  counts = counted(today, 30, {call(2026, 12, 20, 9), call(2026, 12, 21, 9)});
  ASSERT_TRUE(countedSince(counts));
  EXPECT_EQ(isoDate(*countedSince(counts)), "2026-12-20");
  counts.readWholeLog = false;  // stopped before the log's start: it reaches further
  EXPECT_FALSE(countedSince(counts));
  EXPECT_FALSE(countedSince(counted(today, 30, {})));
}

TEST(UsageCountsTest, BusiestAndQuietestHoursAndSharesOfTimedCalls) {
  const CivilTime today{2026, 12, 25};
  std::vector<LoggedCall> calls;
  for (int i = 0; i < 3; ++i) calls.push_back(call(2026, 12, 24, 21));
  calls.push_back(call(2026, 12, 24, 8));
  calls.push_back(call(2026, 12, 24, -1));  // a record with a bad time
  const UsageCounts counts = counted(today, 30, calls);
  EXPECT_EQ(counts.periodCalls, 5);
  EXPECT_EQ(counts.untimedCalls, 1);
  EXPECT_EQ(busiestHour(counts), 21);
  EXPECT_EQ(quietestHour(counts), 0);  // the earliest of the hours without calls
  EXPECT_EQ(hourSharePercent(counts, 21), 75);
  EXPECT_EQ(hourSharePercent(counts, 8), 25);
  EXPECT_EQ(std::accumulate(counts.hourly.begin(), counts.hourly.end(), std::int64_t{0}) +
                counts.untimedCalls,
            counts.periodCalls);

  const UsageCounts none = counted(today, 30, {});
  EXPECT_FALSE(busiestHour(none));
  EXPECT_FALSE(quietestHour(none));
  EXPECT_EQ(hourSharePercent(none, 0), 0);
  EXPECT_EQ(emptyCounts(today, 0).days, 1);
}

// The quietest hours said as they are, however many share the fewest
// calls: calls[h] is hour h's number of calls.
TEST(UsageCountsTest, TheQuietestHoursInWordsNameEveryHourThatSharesTheFewestCalls) {
  const CivilTime today{2026, 12, 25};
  struct Case {
    std::array<int, kHoursPerDay> calls;
    std::string text;
  };
  auto every = [](int n) {
    std::array<int, kHoursPerDay> a{};
    a.fill(n);
    return a;
  };
  auto with = [](std::array<int, kHoursPerDay> a, std::initializer_list<std::pair<int, int>> set) {
    for (auto [hour, n] : set) a[static_cast<std::size_t>(hour)] = n;
    return a;
  };
  const Case cases[] = {
      {with(every(2), {{5, 1}}), "05:00"},
      {with(every(1), {{4, 0}, {16, 0}}), "04:00 and 16:00"},
      {with(every(1), {{3, 0}, {4, 0}, {16, 0}}), "03:00, 04:00 and 16:00"},
      {with(every(0), {{20, 3}, {21, 1}}), "no calls at 22 hours"},
      {with(every(2), {{1, 1}, {2, 1}, {7, 1}, {8, 1}, {9, 1}}), "5 hours with 1 call each"},
      {with(every(5), {{0, 3}, {1, 3}, {2, 3}, {3, 3}}), "4 hours with 3 calls each"},
  };
  for (const Case& c : cases) {
    std::vector<LoggedCall> calls;
    for (int h = 0; h < kHoursPerDay; ++h)
      for (int k = 0; k < c.calls[static_cast<std::size_t>(h)]; ++k)
        calls.push_back(call(2026, 12, 24, h));
    const UsageCounts counts = counted(today, 30, calls);
    EXPECT_EQ(quietestHoursText(counts), c.text);
    EXPECT_EQ(quietestHours(counts).front(), *quietestHour(counts)) << c.text;
  }
  EXPECT_EQ(quietestHoursText(counted(today, 30, {})), "none");
  EXPECT_TRUE(quietestHours(counted(today, 30, {})).empty());
}

}  // namespace
}  // namespace kestrel
