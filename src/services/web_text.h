// Text for the web: HTML and JSON escaping, and dates and times as RFC 3339
// writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// UTF-8 text made safe inside an HTML element or a quoted attribute: & < >
/// " and ' become references, and every control character (C0, DEL, C1)
/// becomes U+FFFD, so no byte of a caller's text can act as markup.
std::string htmlEscaped(std::string_view utf8);

/// UTF-8 text as a JSON string with its quotes: " \ and every control
/// character escaped (U+007F included, and the C1 controls), so the result
/// is plain printable text. A byte that is no part of valid UTF-8 becomes
/// U+FFFD.
std::string jsonString(std::string_view utf8);

/// The text with every byte that is no part of valid UTF-8 replaced by
/// U+FFFD.
std::string validUtf8(std::string_view text);

/// Appends the UTF-8 bytes of a code point.
void appendUtf8(std::string& out, char32_t cp);

/// A calendar date and a time of day to the second.
struct CivilTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};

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

/// The day of the week of a date: 0 for Sunday to 6 for Saturday.
int weekday(const CivilTime& date);

}  // namespace kestrel
