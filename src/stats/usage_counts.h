// Counting the board's usage from its logged calls: calls per hour of the
// day over a period, calls per day over the last two weeks, the totals and
// the calls per node. Everything here is a plain function of the calls and
// of the run's date, so the bulletin, the page and the data all show the
// same numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "callers/call_log.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

inline constexpr int kHoursPerDay = 24;
/// The day chart shows this many days, today the last.
inline constexpr int kDailyBars = 14;
/// "/DAYS=": the hour chart's period, today the last of its days.
inline constexpr int kDefaultStatsDays = 30;
inline constexpr int kMaxStatsDays = 3660;
inline constexpr int kMaxNode = 255;

/// The counts the statistics show.
struct UsageCounts {
  CivilTime today;
  int days = kDefaultStatsDays;
  /// Calls per hour of the day over the period (calls of a known time).
  std::array<std::int64_t, kHoursPerDay> hourly{};
  /// Calls per day, daily[0] thirteen days ago, daily[13] today.
  std::array<std::int64_t, kDailyBars> daily{};
  std::int64_t periodCalls = 0;   ///< every call of the period
  std::int64_t untimedCalls = 0;  ///< calls of the period without a time
  std::int64_t todayCalls = 0;
  /// Calls per node over the period; index 0 is unused.
  std::array<std::int64_t, kMaxNode + 1> perNode{};
  /// The earliest date of any call counted or passed over.
  std::optional<CivilTime> earliestSeen;
  /// The reading went back to the log's first line, so earliestSeen is
  /// the date of the log's first call.
  bool readWholeLog = false;
  /// Lines of the log read that held no call (torn, foreign).
  std::int64_t skippedLines = 0;
  /// When the log's newest call came in (RFC 3339), when it has a time.
  std::optional<std::string> newestWhen;
};

/// Empty counts for a period of `days` days that ends `today`.
UsageCounts emptyCounts(const CivilTime& today, int days);
/// The first day of the hour chart's period.
CivilTime periodStart(const UsageCounts& counts);
/// The earliest day any count needs: the period's first day or the day
/// chart's, whichever is earlier. Calls before it change nothing.
CivilTime earliestCounted(const UsageCounts& counts);
/// Counts one call. Calls outside the period and the day chart (dated
/// after today, say) are passed over.
void countCall(UsageCounts& counts, const LoggedCall& call);

/// The date the log begins on when the period reaches further back than
/// its first call ("since 2026-11-03"); nothing when the log reaches the
/// whole period, or holds no call.
std::optional<CivilTime> countedSince(const UsageCounts& counts);
/// The hour with the most calls (the earliest of equal ones); nothing
/// without a timed call in the period.
std::optional<int> busiestHour(const UsageCounts& counts);
/// The hour with the fewest calls (the earliest of equal ones); nothing
/// without a timed call in the period.
std::optional<int> quietestHour(const UsageCounts& counts);
/// The hours that share the fewest calls, earliest first; none without a
/// timed call in the period.
std::vector<int> quietestHours(const UsageCounts& counts);
/// The quietest hours in words, true however many share the fewest calls:
/// "04:00", "04:00 and 16:00", "03:00, 04:00 and 16:00", and for more
/// "no calls at 22 hours" or "5 hours with 1 call each"; "none" without a
/// timed call in the period.
std::string quietestHoursText(const UsageCounts& counts);
/// The hour's share of the period's timed calls in whole percent, rounded
/// half up; 0 without a timed call.
int hourSharePercent(const UsageCounts& counts, int hour);
/// The period in words: "last 30 days", or "today" for a period of one day.
std::string periodText(const UsageCounts& counts);
/// An hour of the day as "hh:00".
std::string hourText(int hour);
/// The date of bar `index` of the day chart.
CivilTime dailyBarDate(const UsageCounts& counts, int index);

}  // namespace kestrel
