#include "callers/stored_call.h"

#include "services/web_text.h"

namespace kestrel {

namespace {

constexpr char kBar = static_cast<char>(179);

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

std::string_view trimmedRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view trimmedLeft(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// Columns `first` (from 1) on, `width` of them, or what the line holds.
std::string_view field(std::string_view line, std::size_t first, std::size_t width) {
  if (line.size() < first) return {};
  return line.substr(first - 1, width);
}

}  // namespace

std::optional<StoredCall> readStoredCall(std::string_view line) {
  StoredCall call;
  if (line.size() < 20 || line[2] != '/' || line[5] != ' ') return std::nullopt;
  const auto month = numberIn(line.substr(0, 2)), day = numberIn(line.substr(3, 2));
  if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(2000, *month))
    return std::nullopt;
  call.month = *month, call.day = *day;
  // A line whose time is "00:00" has every later field two columns left.
  std::size_t shift = 0;
  if (line.substr(6, 6) == "00:00 ") {
    shift = 2;
  } else {
    const std::string_view time = line.substr(6, 7);
    const auto hour = numberIn(time.substr(0, 2)), minute = numberIn(time.substr(3, 2));
    const std::string_view half = time.substr(5, 2);
    if (time[2] != ':' || !hour || !minute || *hour < 1 || *hour > 12 || *minute > 59 ||
        (half != "am" && half != "pm") || time[3] == ' ')
      return std::nullopt;
    call.hour = *hour % 12 + (half == "pm" ? 12 : 0);
    call.minute = *minute;
  }
  if (line.size() < 28 - shift || line[26 - shift] != kBar) return std::nullopt;
  const auto node = numberIn(field(line, 15 - shift, 5));
  if (!node || *node < 1) return std::nullopt;
  call.node = *node;
  call.rate = trimmedLeft(field(line, 21 - shift, 5));
  call.name = trimmedRight(field(line, 29 - shift, 25));
  call.location = trimmedRight(field(line, 55 - shift, 25));
  return call;
}

}  // namespace kestrel
