#include "outputs/todays_callers.h"

#include <algorithm>

namespace kestrel {

namespace {

bool sameDate(const CivilTime& a, const CivilTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

TodaysCallers todaysCallers(const OutputSpec& settings, const CivilTime& today,
                            const std::string& now, std::span<const LoggedCall> recent) {
  TodaysCallers days;
  days.today = {today.year, today.month, today.day};
  days.yesterday = dateOfDay(daysSinceEpoch(today) - 1);
  const auto most = static_cast<std::size_t>(std::max(0, settings.count));
  for (const LoggedCall& call : recent) {
    if (sameDate(call.date, days.today) && days.todays.size() < most)
      days.todays.push_back(call);
    else if (sameDate(call.date, days.yesterday) && days.yesterdays.size() < most)
      days.yesterdays.push_back(call);
  }
  days.updated = now;
  for (const auto* calls : {&days.todays, &days.yesterdays}) {
    const auto timed = std::find_if(calls->begin(), calls->end(),
                                    [](const LoggedCall& c) { return c.when && c.time; });
    if (timed != calls->end()) {
      days.updated = *timed->when;
      break;
    }
  }
  return days;
}

}  // namespace kestrel
