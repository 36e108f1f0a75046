#include "callers/caller_format.h"

#include "host/ascii_text.h"
#include "services/dos_services.h"

namespace kestrel {

std::string formatLocation(std::string_view stored) {
  std::string text(stored);
  if (text.size() <= 3) return text;
  if (text.back() == '.') text.pop_back();
  std::string head = text.substr(0, text.size() - 3);
  std::string tail = text.substr(text.size() - 3);
  head = ProperCase(head);
  if (tail[0] == ' ' || tail[0] == ',') {
    tail = upperCased(tail);
  } else if (tail != "BBS" && tail != "USA") {
    tail = lowerCased(tail);
  }
  return head + tail;
}

std::string formatBaudRate(std::uint16_t rate, std::span<const BaudTranslation> translations) {
  if (rate == 0) return "LOCAL";
  std::int64_t shown = rate;
  for (const BaudTranslation& pair : translations) {
    if (pair.fromBaud != rate) continue;
    if (!pair.label.empty()) return rightAligned(pair.label, 5);
    shown = pair.toBaud;
    break;
  }
  const std::string digits = std::to_string(shown < 0 ? -shown : shown);
  return rightAligned(shown < 0 ? "-" + digits : digits, 5);
}

CivilTime callDate(std::uint16_t dayCount) {
  const int d = dayCount + 1;
  int years = d / 365;
  const int leapDays = years >= 1 ? (years - 1) / 4 : 0;
  int q = d - 365 * years - leapDays;
  if (q < 1) {
    --years;
    q += 365 + (isLeapYear(1900 + years) ? 1 : 0);
  }
  const int year = 1900 + years;
  int month = 1;
  while (month < 12 && q > daysInMonth(month, year)) q -= daysInMonth(month++, year);
  CivilTime date;
  date.year = year, date.month = month, date.day = q;
  return date;
}

std::string formatCallDate(std::uint16_t dayCount) {
  const CivilTime date = callDate(dayCount);
  return twoDigits(date.month) + "/" + twoDigits(date.day) + "/" + twoDigits(date.year % 100);
}

std::string formatCallTime(std::int32_t seconds) {
  if (seconds < 0 || seconds > 86399) return "00:00";
  const int h = seconds / 3600;
  const int m = (seconds - 3600 * h) / 60;
  const int shown = h > 12 ? h - 12 : h == 0 ? 12 : h;
  return rightAligned(std::to_string(shown), 2) + ":" + twoDigits(m) + (h >= 12 ? "pm" : "am");
}

std::string historyLine(const CallerRecord& record) {
  return composeHistoryLine(
      {record.date, record.time, record.node, record.baud, record.name, record.location});
}

CallerRecord callerRecordFrom(const NodeRecordValues& stored, int node,
                              std::span<const BaudTranslation> translations) {
  CallerRecord record;
  record.node = node;
  record.security = stored.security;
  record.storedBaud = stored.baud;
  record.storedDayCount = stored.dayCount;
  record.storedSeconds = stored.seconds;
  record.baud = formatBaudRate(stored.baud, translations);
  record.date = formatCallDate(stored.dayCount);
  record.time = formatCallTime(stored.seconds);
  record.name = padRight(stored.name, kHistoryName.width);
  record.location = padRight(formatLocation(stored.location), kHistoryLocation.width);
  return record;
}

}  // namespace kestrel
