#include "stats/usage_counts.h"

#include <algorithm>

namespace kestrel {

UsageCounts emptyCounts(const CivilTime& today, int days) {
  UsageCounts counts;
  counts.today = today;
  counts.days = std::clamp(days, 1, kMaxStatsDays);
  return counts;
}

CivilTime periodStart(const UsageCounts& counts) {
  return dateOfDay(daysSinceEpoch(counts.today) - (counts.days - 1));
}

CivilTime earliestCounted(const UsageCounts& counts) {
  return dateOfDay(daysSinceEpoch(counts.today) - (std::max(counts.days, kDailyBars) - 1));
}

void countCall(UsageCounts& counts, const LoggedCall& call) {
  if (!counts.earliestSeen || daysSinceEpoch(call.date) < daysSinceEpoch(*counts.earliestSeen))
    counts.earliestSeen = call.date;
  const std::int64_t ago = daysSinceEpoch(counts.today) - daysSinceEpoch(call.date);
  if (ago < 0) return;
  if (ago < kDailyBars) ++counts.daily[static_cast<std::size_t>(kDailyBars - 1 - ago)];
  if (ago == 0) ++counts.todayCalls;
  if (ago >= counts.days) return;
  ++counts.periodCalls;
  if (call.time && call.time->hour >= 0 && call.time->hour < kHoursPerDay)
    ++counts.hourly[static_cast<std::size_t>(call.time->hour)];
  else
    ++counts.untimedCalls;
  if (call.node >= 1 && call.node <= kMaxNode)
    ++counts.perNode[static_cast<std::size_t>(call.node)];
}

std::optional<CivilTime> countedSince(const UsageCounts& counts) {
  if (!counts.readWholeLog || !counts.earliestSeen) return std::nullopt;
  const std::int64_t first = daysSinceEpoch(*counts.earliestSeen);
  if (first <= daysSinceEpoch(periodStart(counts)) || first > daysSinceEpoch(counts.today))
    return std::nullopt;
  return counts.earliestSeen;
}

namespace {

bool anyTimedCall(const UsageCounts& counts) {
  return counts.periodCalls > counts.untimedCalls;
}

}  // namespace

std::optional<int> busiestHour(const UsageCounts& counts) {
  if (!anyTimedCall(counts)) return std::nullopt;
  return static_cast<int>(std::max_element(counts.hourly.begin(), counts.hourly.end()) -
                          counts.hourly.begin());
}

std::optional<int> quietestHour(const UsageCounts& counts) {
  if (!anyTimedCall(counts)) return std::nullopt;
  return static_cast<int>(std::min_element(counts.hourly.begin(), counts.hourly.end()) -
                          counts.hourly.begin());
}

std::vector<int> quietestHours(const UsageCounts& counts) {
  std::vector<int> hours;
  const auto first = quietestHour(counts);
  if (!first) return hours;
  const std::int64_t fewest = counts.hourly[static_cast<std::size_t>(*first)];
  for (int h = 0; h < kHoursPerDay; ++h)
    if (counts.hourly[static_cast<std::size_t>(h)] == fewest) hours.push_back(h);
  return hours;
}

std::string quietestHoursText(const UsageCounts& counts) {
  const std::vector<int> hours = quietestHours(counts);
  if (hours.empty()) return "none";
  if (hours.size() <= 3) {
    std::string text;
    for (std::size_t i = 0; i < hours.size(); ++i) {
      if (i > 0) text += i + 1 == hours.size() ? " and " : ", ";
      text += hourText(hours[i]);
    }
    return text;
  }
  const std::int64_t fewest = counts.hourly[static_cast<std::size_t>(hours.front())];
  const std::string many = std::to_string(hours.size()) + " hours";
  if (fewest == 0) return "no calls at " + many;
  return many + " with " + std::to_string(fewest) + (fewest == 1 ? " call" : " calls") + " each";
}

int hourSharePercent(const UsageCounts& counts, int hour) {
  const std::int64_t timed = counts.periodCalls - counts.untimedCalls;
  if (timed <= 0) return 0;
  const std::int64_t calls = counts.hourly[static_cast<std::size_t>(hour)];
  return static_cast<int>((calls * 200 + timed) / (timed * 2));
}

std::string periodText(const UsageCounts& counts) {
  return counts.days == 1 ? "today" : "last " + std::to_string(counts.days) + " days";
}

std::string hourText(int hour) {
  return std::string{static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10)} +
         ":00";
}

CivilTime dailyBarDate(const UsageCounts& counts, int index) {
  return dateOfDay(daysSinceEpoch(counts.today) - (kDailyBars - 1 - index));
}

}  // namespace kestrel
