#include "host/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/host.h"

namespace kestrel {

void keepTimeZone() {
  // With TZ unset the C library looks at /etc/localtime again on every
  // mktime() (a stat for each row of a page that shows times); naming the
  // same file makes it read the zone once and keep it. The meaning is the
  // same for this program and for what it starts: the zone in that file,
  // or UTC when there is none.
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

LocalTime localTimeAt(std::int64_t seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&at, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

std::int64_t secondsAtLocal(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}

LocalTime localNow(Host& host) {
  const std::int64_t ns = host.wallClockNs();
  LocalTime t = localTimeAt(ns / 1000000000);
  t.tenth = static_cast<int>((ns % 1000000000) / 100000000);
  return t;
}

std::string timeOfDayText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string dateText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

}  // namespace kestrel
