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

namespace {

// The two digits of twoDigits at `to`.
void putTwoDigits(char* to, int value) {
  to[0] = static_cast<char>('0' + value / 10 % 10);
  to[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string isoDate(const CivilTime& t) {
  // Written by hand for the dates of the board's calls, as printf writes
  // them; any other number goes through printf itself.
  if (t.year < 0 || t.year > 9999 || t.month < 0 || t.month > 99 || t.day < 0 || t.day > 99) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
  }
  std::string date(10, '-');
  putTwoDigits(&date[0], t.year / 100);
  putTwoDigits(&date[2], t.year % 100);
  putTwoDigits(&date[5], t.month);
  putTwoDigits(&date[8], t.day);
  return date;
}

std::string isoTimeOfDay(const CivilTime& t) {
  std::string time(5, ':');
  putTwoDigits(&time[0], t.hour);
  putTwoDigits(&time[3], t.minute);
  return time;
}

std::string rfc3339Text(const CivilTime& t, int utcOffsetSeconds) {
  const int minutes = (utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds) / 60;
  std::string text = isoDate(t);
  char rest[] = "Thh:mm:ss+hh:mm";
  putTwoDigits(rest + 1, t.hour);
  putTwoDigits(rest + 4, t.minute);
  putTwoDigits(rest + 7, t.second);
  rest[9] = utcOffsetSeconds < 0 ? '-' : '+';
  putTwoDigits(rest + 10, minutes / 60);
  putTwoDigits(rest + 13, minutes % 60);
  return text.append(rest, sizeof rest - 1);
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

CivilTime calendarTimeAt(std::int64_t seconds) {
  const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  CivilTime t = dateOfDay(static_cast<long>(day));
  const int second = static_cast<int>(seconds - day * 86400);
  t.hour = second / 3600;
  t.minute = second / 60 % 60;
  t.second = second % 60;
  return t;
}

int weekday(const CivilTime& date) {
  using namespace std::chrono;
  return static_cast<int>(
      std::chrono::weekday{sys_days{std::chrono::days{daysSinceEpoch(date)}}}.c_encoding());
}

}  // namespace kestrel
