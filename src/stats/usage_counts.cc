#include "stats/usage_counts.h"

#include <algorithm>

namespace kestrel {

// The day counts follow the civil-calendar algorithm on 400-year eras
// starting 1 March, so leap days fall at the end of each year counted.
std::int64_t dayNumber(const CallDate& date) {
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t m = date.month;
  const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CallDate dateOfDay(std::int64_t day) {
  day += 719468;
  const std::int64_t era = (day >= 0 ? day : day - 146096) / 146097;
  const std::int64_t dayOfEra = day - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  CallDate date;
  date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

int weekday(const CallDate& date) {
  const std::int64_t d = dayNumber(date);  // 1970-01-01 was a Thursday
  return static_cast<int>(((d % 7) + 7 + 4) % 7);
}

std::string isoDate(const CallDate& date) {
  std::string text(10, '0');
  auto put = [&](std::size_t at, int width, int value) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
      text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(0, 4, date.year);
  text[4] = '-';
  put(5, 2, date.month);
  text[7] = '-';
  put(8, 2, date.day);
  return text;
}

std::optional<CallDate> parseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t at, std::size_t width) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const CallDate date{number(0, 4), number(5, 2), number(8, 2)};
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
  // A day past its month's end would name a day of the next month.
  if (dateOfDay(dayNumber(date)) != date) return std::nullopt;
  return date;
}

UsageCounts emptyCounts(const CallDate& today, int days) {
  UsageCounts counts;
  counts.today = today;
  counts.days = std::clamp(days, 1, kMaxStatsDays);
  return counts;
}

CallDate periodStart(const UsageCounts& counts) {
  return dateOfDay(dayNumber(counts.today) - (counts.days - 1));
}

CallDate earliestCounted(const UsageCounts& counts) {
  return dateOfDay(dayNumber(counts.today) - (std::max(counts.days, kDailyBars) - 1));
}

void countCall(UsageCounts& counts, const CountedCall& call) {
  if (!counts.earliestSeen || call.date < *counts.earliestSeen) counts.earliestSeen = call.date;
  const std::int64_t ago = dayNumber(counts.today) - dayNumber(call.date);
  if (ago < 0) return;
  if (ago < kDailyBars) ++counts.daily[static_cast<std::size_t>(kDailyBars - 1 - ago)];
  if (ago == 0) ++counts.todayCalls;
  if (ago >= counts.days) return;
  ++counts.periodCalls;
  if (call.hour >= 0 && call.hour < kHoursPerDay)
    ++counts.hourly[static_cast<std::size_t>(call.hour)];
  else
    ++counts.untimedCalls;
  if (call.node >= 1 && call.node <= kMaxNode)
    ++counts.perNode[static_cast<std::size_t>(call.node)];
}

std::optional<CallDate> countedSince(const UsageCounts& counts) {
  if (!counts.readWholeLog || !counts.earliestSeen) return std::nullopt;
  if (*counts.earliestSeen <= periodStart(counts)) return std::nullopt;
  if (*counts.earliestSeen > counts.today) return std::nullopt;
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

CallDate dailyBarDate(const UsageCounts& counts, int index) {
  return dateOfDay(dayNumber(counts.today) - (kDailyBars - 1 - index));
}

}  // namespace kestrel
