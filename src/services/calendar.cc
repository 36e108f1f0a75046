#include "services/calendar.h"

#include <chrono>
#include <cstdio>

#include "host/utc_offset.h"

namespace kestrel {

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year) {
  return month == 2 && isLeapYear(year) ? 29 : kMonthLengths[static_cast<std::size_t>(month - 1)];
}

std::string twoDigits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

std::string isoDate(const CivilTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string isoTimeOfDay(const CivilTime& t) {
  return twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

std::string rfc3339Text(const CivilTime& t, int utcOffsetSeconds) {
  const int minutes = (utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds) / 60;
  return isoDate(t) + "T" + isoTimeOfDay(t) + ":" + twoDigits(t.second) +
         (utcOffsetSeconds < 0 ? "-" : "+") + twoDigits(minutes / 60) + ":" +
         twoDigits(minutes % 60);
}

std::string localRfc3339Text(const CivilTime& t) {
  return rfc3339Text(t, utcOffsetSecondsAt(t.year, t.month, t.day, t.hour, t.minute));
}

long daysSinceEpoch(const CivilTime& date) {
  using namespace std::chrono;
  const year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                           day{static_cast<unsigned>(date.day)}};
  return static_cast<long>(sys_days{ymd}.time_since_epoch().count());
}

CivilTime dateOfDay(long days) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  CivilTime date;
  date.year = static_cast<int>(ymd.year());
  date.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  date.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return date;
}

int weekday(const CivilTime& date) {
  using namespace std::chrono;
  return static_cast<int>(
      std::chrono::weekday{sys_days{std::chrono::days{daysSinceEpoch(date)}}}.c_encoding());
}

}  // namespace kestrel
