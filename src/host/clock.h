// Local time of day and date from the host's wall clock.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

class Host;

/// A local date and time of day, to a tenth of a second.
struct LocalTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, tenth = 0;
};

/// Reads the host's time zone once, to be kept for the rest of the
/// process (a change of /etc/localtime is seen by the next run).
void keepTimeZone();

/// The local time now (TZ applies).
LocalTime localNow(Host& host);

/// The local time at `seconds` since the Unix epoch (a file's time of last
/// change, say), to the second.
LocalTime localTimeAt(std::int64_t seconds);

/// The seconds since the Unix epoch of a local date and time of day (its
/// tenth not counted); a time in a gap or an overlap of a clock change
/// takes the moment the system's calendar gives it. -1 when it has none.
std::int64_t secondsAtLocal(const LocalTime& t);

/// "hh:mm:ss", 24-hour clock.
std::string timeOfDayText(const LocalTime& t);

/// "mm-dd-yyyy".
std::string dateText(const LocalTime& t);

}  // namespace kestrel
