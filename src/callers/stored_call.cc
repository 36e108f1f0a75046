/*
 * Turns one stored history line back into its fields by fixed columns. readStoredCall tests the
 * date first, then the time, because the form of the time decides where the later columns stand,
 * then the bar, the node and the texts. The first test that fails gives nothing, so a caller gets
 * a whole call or none.
 */
#include "callers/stored_call.h"

#include "callers/caller_format.h"
#include "callers/history_line.h"
#include "host/ascii_text.h"

namespace kestrel {

namespace {

// The time a call with an invalid time shows, two columns short.
constexpr std::string_view kNoTime = "00:00";

// Leading blanks are padding, but a sign or a trailing blank fails. Five digits at most keep n
// within 99999.
std::optional<int> numberIn(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// A field of the line, `shift` columns left of where the table puts it.
std::string_view fieldOf(std::string_view line, HistoryField field, std::size_t shift = 0) {
  return historyColumns(line, field.column - shift, field.end() - 1 - shift);
}

// " h:mmam" or "hh:mmpm" as hour (0 to 23) and minute.
bool readTime(std::string_view time, StoredCall& call) {
  // numberIn would skip a blank before the minute and take "9: 5" as 9:05, so that blank is
  // refused here.
  if (time.size() != kHistoryTime.width || time[2] != ':' || time[3] == ' ') return false;
  const auto hour = numberIn(time.substr(0, 2)), minute = numberIn(time.substr(3, 2));
  const std::string_view half = time.substr(5, 2);
  if (!hour || !minute || *hour < 1 || *hour > 12 || *minute > 59 || (half != "am" && half != "pm"))
    return false;
  // The remainder turns 12 into 0 before the half day is added: 12:05am is hour 0, 12:05pm 12 and
  // 1:05pm 13.
  call.hour = *hour % 12 + (half == "pm" ? 12 : 0);
  call.minute = *minute;
  return true;
}

}  // namespace

std::optional<StoredCall> readStoredCall(std::string_view line) {
  StoredCall call;
  const std::string_view date = fieldOf(line, kHistoryDate);
  if (date.size() != kHistoryDate.width || date[2] != '/') return std::nullopt;
  const auto month = numberIn(date.substr(0, 2)), day = numberIn(date.substr(3, 2));
  // The line gives no year, so the leap year 2000 lets 29 February pass.
  if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*month, 2000))
    return std::nullopt;
  call.month = *month, call.day = *day;
  // After a time of "00:00" every field stands two columns left.
  const std::string_view time = fieldOf(line, kHistoryTime);
  std::size_t shift = 0;
  if (time.substr(0, kNoTime.size() + 1) == std::string(kNoTime) + " ")
    shift = kHistoryTime.width - kNoTime.size();
  else if (!readTime(time, call))
    return std::nullopt;
  if (fieldOf(line, kHistoryBar, shift) != std::string_view(&kHistoryBarByte, 1))
    return std::nullopt;
  const auto node = numberIn(fieldOf(line, kHistoryNode, shift));
  if (!node || *node < 1) return std::nullopt;
  call.node = *node;
  call.rate = trimmed(fieldOf(line, kHistoryRate, shift));
  call.name = trimmedRight(fieldOf(line, kHistoryName, shift));
  call.location = trimmedRight(fieldOf(line, kHistoryLocation, shift));
  return call;
}

}  // namespace kestrel
