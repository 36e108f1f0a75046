#include "outputs/call_dates.h"

#include "callers/caller_format.h"
#include "host/cp437.h"

namespace kestrel {

namespace {

bool sameCall(const StoredCall& stored, const std::string& nameUtf8, const LoggedCall& logged) {
  if (stored.node != logged.node || stored.month != logged.date.month ||
      stored.day != logged.date.day || nameUtf8 != logged.name)
    return false;
  if (!stored.hour || !logged.time) return !stored.hour && !logged.time;
  return *stored.hour == logged.time->hour && *stored.minute == logged.time->minute;
}

bool laterInYear(int month, int day, const CivilTime& than) {
  return month > than.month || (month == than.month && day > than.day);
}

}  // namespace

std::vector<DatedCall> datedCalls(std::span<const StoredCall> calls, const CivilTime& today,
                                  std::span<const LoggedCall> logged) {
  std::vector<DatedCall> dated;
  dated.reserve(calls.size());
  CivilTime newer = today;
  std::size_t nextLogged = 0;
  for (const StoredCall& call : calls) {
    DatedCall d;
    d.call = call;
    const std::string name = cp437ToUtf8(call.name);
    std::optional<std::size_t> match;
    for (std::size_t i = nextLogged; i < logged.size() && !match; ++i) {
      if (sameCall(call, name, logged[i])) match = i;
    }
    if (match) {
      const LoggedCall& l = logged[*match];
      nextLogged = *match + 1;
      d.date = l.date;
      d.baud = l.baud;
      d.when = l.when;
    } else {
      d.yearInferred = true;
      d.date = {newer.year, call.month, call.day};
      if (laterInYear(call.month, call.day, newer)) --d.date.year;
      // 29 February falls only in a leap year.
      for (int tries = 0;
           tries < 8 && call.month == 2 && call.day == 29 && daysInMonth(2, d.date.year) != 29;
           ++tries)
        --d.date.year;
    }
    if (!d.when && call.hour) {
      CivilTime at = d.date;
      at.hour = *call.hour;
      at.minute = *call.minute;
      d.when = localRfc3339Text(at);
    }
    newer = d.date;
    dated.push_back(std::move(d));
  }
  return dated;
}

}  // namespace kestrel
