// The calendar: dates and times of day, leap years and month lengths,
// days since 1970 and weekdays, and the host's offset from UTC as RFC 3339
// writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel {

/// A calendar date and a time of day to the second.
struct CivilTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

/// The days of each month, January first, in a year that is not a leap year.
inline constexpr std::array<int, 12> kMonthLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

/// A leap year of the Gregorian calendar.
bool isLeapYear(int year);

/// The days of `month` (1 to 12) in `year`: February has 29 in a leap year.
int daysInMonth(int month, int year);

/// The last two digits of a number from 0 up, always two of them ("05").
std::string twoDigits(int value);

/// "yyyy-mm-dd".
std::string isoDate(const CivilTime& t);

/// "hh:mm", 24-hour clock.
std::string isoTimeOfDay(const CivilTime& t);

/// "yyyy-mm-ddThh:mm:ss+hh:mm" with `utcOffsetSeconds` as the offset
/// ("Z" is never written: a board's local time is the point).
std::string rfc3339Text(const CivilTime& t, int utcOffsetSeconds);

/// rfc3339Text of a local date and time, with the offset from UTC that the
/// host's local time (TZ applies) has then.
std::string localRfc3339Text(const CivilTime& t);

/// The number of days from 1 January 1970 to the date (negative before);
/// its time of day is not looked at.
long daysSinceEpoch(const CivilTime& date);

/// The date `days` days after 1 January 1970 (before it when negative).
CivilTime dateOfDay(long days);

/// The date and time of day (to the second) of a count of seconds from
/// 1970-01-01 00:00 on a calendar, as a received call's time and the
/// message areas count them.
CivilTime calendarTimeAt(std::int64_t seconds);

/// The day of the week of a date: 0 for Sunday to 6 for Saturday.
int weekday(const CivilTime& date);

}  // namespace kestrel
