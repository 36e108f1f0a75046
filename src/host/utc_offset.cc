/*
 * Converts the local time to an absolute time and back, so that the system's time zone rules
 * supply the offset.
 */
#include "host/utc_offset.h"

#include <cstdint>
#include <ctime>

#include "host/clock.h"

namespace kestrel {

int utcOffsetSecondsAt(int year, int month, int day, int hour, int minute) {
  const std::int64_t seconds =
      secondsAtLocal({.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
  if (seconds == -1) return 0;
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&at, &local);
  // Includes summer time: two hours east gives 7200.
  return static_cast<int>(local.tm_gmtoff);
}

}  // namespace kestrel
