#include "callers/caller_format.h"

#include "host/ascii_text.h"
#include "services/dos_services.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

constexpr std::string_view kMonthLengthList = " 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31";

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string twoDigits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// Bytes that would end or split a line of a text file.
bool breaksLine(char c) {
  return c == '\r' || c == '\n' || c == '\0' || c == 26;
}

}  // namespace

std::array<int, 12> loadMonthLengths() {
  std::array<int, 12> monthLengths{};
  std::string_view rest = kMonthLengthList;
  for (int& length : monthLengths) {
    const std::size_t comma = rest.find(',');
    length = static_cast<int>(roundedValue(numericValue(rest.substr(0, comma))).value_or(0));
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
  }
  return monthLengths;
}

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
    if (pair.fromBaud == rate) {
      shown = pair.toBaud;
      break;
    }
  }
  const std::string digits = std::to_string(shown < 0 ? -shown : shown);
  return rightAligned(shown < 0 ? "-" + digits : digits, 5);
}

std::string formatCallDate(std::uint16_t dayCount, std::array<int, 12>& monthLengths) {
  const int d = dayCount + 1;
  int years = d / 365;
  const int leapDays = years >= 1 ? (years - 1) / 4 : 0;
  int q = d - 365 * years - leapDays;
  if (q < 1) {
    --years;
    q += 365 + (isLeapYear(1900 + years) ? 1 : 0);
  }
  monthLengths[1] = isLeapYear(1900 + years) ? 29 : 28;
  int month = 0;
  while (month < 11 && q > monthLengths[month]) q -= monthLengths[month++];
  return twoDigits(month + 1) + "/" + twoDigits(q) + "/" + twoDigits((1900 + years) % 100);
}

std::string formatCallTime(std::int32_t seconds) {
  if (seconds < 0 || seconds > 86399) return "00:00";
  const int h = seconds / 3600;
  const int m = (seconds - 3600 * h) / 60;
  const int shown = h > 12 ? h - 12 : h == 0 ? 12 : h;
  return rightAligned(std::to_string(shown), 2) + ":" + twoDigits(m) + (h >= 12 ? "pm" : "am");
}

std::string formatNodeColumn(int node) {
  return rightAligned(std::to_string(node), 5);
}

std::string historyLine(const CallerRecord& record) {
  std::string line = record.date.substr(0, 5) + " " + record.time + " " +
                     formatNodeColumn(record.node) + " " + record.baud + " " +
                     static_cast<char>(179) + " " + record.name + " " + record.location;
  if (line.size() > 79) line.resize(79);
  for (char& c : line) {
    if (breaksLine(c)) c = ' ';
  }
  return line;
}

CallerRecord callerRecordFrom(const NodeRecordValues& stored, int node,
                              std::span<const BaudTranslation> translations,
                              std::array<int, 12>& monthLengths) {
  CallerRecord record;
  record.node = node;
  record.security = stored.security;
  record.baud = formatBaudRate(stored.baud, translations);
  record.date = formatCallDate(stored.dayCount, monthLengths);
  record.time = formatCallTime(stored.seconds);
  record.name = padRight(stored.name, 25);
  record.location = padRight(formatLocation(stored.location), 25);
  return record;
}

}  // namespace kestrel
