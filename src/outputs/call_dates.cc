#include "outputs/call_dates.h"

#include <optional>

#include "host/cp437.h"

namespace kestrel {

namespace {

bool laterInYear(int month, int day, const CivilTime& than) {
  return month > than.month || (month == than.month && day > than.day);
}

// A stored call as the log would hold it, its year not yet known.
LoggedCall undated(const StoredCall& stored) {
  LoggedCall call;
  call.node = stored.node;
  call.name = cp437ToUnicode(stored.name);
  call.location = cp437ToUnicode(stored.location);
  call.rate = cp437ToUnicode(stored.rate);
  call.date = {0, stored.month, stored.day};
  if (stored.hour) call.time = CivilTime{0, 0, 0, *stored.hour, *stored.minute};
  return call;
}

}  // namespace

std::vector<DatedCall> datedCalls(std::span<const StoredCall> calls, const CivilTime& today,
                                  std::span<const LoggedCall> logged) {
  std::vector<DatedCall> dated;
  dated.reserve(calls.size());
  CivilTime newer = today;
  std::size_t nextLogged = 0;
  for (const StoredCall& stored : calls) {
    DatedCall d;
    d.call = undated(stored);
    std::optional<std::size_t> match;
    for (std::size_t i = nextLogged; i < logged.size() && !match; ++i) {
      if (sameCall(d.call, logged[i])) match = i;
    }
    if (match) {
      const LoggedCall& l = logged[*match];
      nextLogged = *match + 1;
      d.call.date = {l.date.year, l.date.month, l.date.day};
      d.call.baud = l.baud;
      d.baudKnown = true;
      d.call.when = l.when;
    } else {
      d.yearInferred = true;
      d.call.date.year = newer.year;
      if (laterInYear(stored.month, stored.day, newer)) --d.call.date.year;
      // 29 February falls only in a leap year.
      for (int tries = 0; tries < 8 && stored.month == 2 && stored.day == 29 &&
                          daysInMonth(2, d.call.date.year) != 29;
           ++tries)
        --d.call.date.year;
    }
    if (d.call.time) {
      d.call.time->year = d.call.date.year;
      d.call.time->month = d.call.date.month;
      d.call.time->day = d.call.date.day;
      if (!d.call.when) d.call.when = localRfc3339Text(*d.call.time);
    } else {
      d.call.when.reset();  // no made-up midnight
    }
    newer = d.call.date;
    dated.push_back(std::move(d));
  }
  return dated;
}

}  // namespace kestrel
