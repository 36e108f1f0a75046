#include "host/utc_offset.h"

#include <ctime>

namespace kestrel {

int utcOffsetSecondsAt(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  const std::time_t at = std::mktime(&tm);
  if (at == static_cast<std::time_t>(-1)) return 0;
  std::tm local{};
  localtime_r(&at, &local);
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace kestrel
