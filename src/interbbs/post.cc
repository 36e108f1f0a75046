#include "interbbs/post.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "interbbs/rot47.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

struct ReasonName {
  DropReason reason;
  std::string_view key;
  std::string_view text;
};

constexpr std::array<ReasonName, kDropReasons> kReasons = {{
    {DropReason::NotAPost, "not-a-post", "not a last-callers post"},
    {DropReason::NoBegin, "no-begin", "no BEGIN line"},
    {DropReason::TooFewLines, "too-few-lines", "too few lines"},
    {DropReason::NoAlias, "no-alias", "no caller's name"},
    {DropReason::NoBoard, "no-board", "no board's name"},
    {DropReason::BadDate, "bad-date", "a date that is no date"},
    {DropReason::BadTime, "bad-time", "a time that is no time"},
    {DropReason::FutureDate, "future-date", "a date in the future"},
    {DropReason::Duplicate, "duplicate", "a duplicate"},
    {DropReason::OwnPost, "own-post", "this board's own post"},
    {DropReason::Forgotten, "forgotten", "a forgotten caller"},
}};

/// The latest local time anywhere is 14 hours ahead of UTC; a board 12
/// hours behind it may read a call up to 26 hours ahead of its own clock.
constexpr std::int64_t kFutureSlackSeconds = 26 * 3600;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trimmedBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// The body's lines, whichever of CR, LF and CR LF ends them.
std::vector<std::string_view> bodyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

/// The quote prefix ("> ", "> > ") before a BEGIN line, when `line` is one.
std::optional<std::string_view> beginPrefix(std::string_view line) {
  std::size_t at = 0;
  for (;;) {
    const std::string_view rest = trimmedBlanks(line.substr(at));
    if (equalsIgnoringCase(rest, ">>> BEGIN") || equalsIgnoringCase(rest, "BEGIN"))
      return line.substr(0, at);
    if (line.substr(at).starts_with("> "))
      at += 2;
    else
      return std::nullopt;
  }
}

bool isEnd(std::string_view line) {
  const std::string_view rest = trimmedBlanks(line);
  return equalsIgnoringCase(rest, ">>> END") || equalsIgnoringCase(rest, "END");
}

std::vector<std::string_view> splitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

/// A number of one to four digits; anything else clears `ok`.
int numberOf(std::string_view s, bool& ok) {
  if (s.empty() || s.size() > 4) {
    ok = false;
    return 0;
  }
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      ok = false;
      return 0;
    }
    n = n * 10 + (c - '0');
  }
  return n;
}

bool isDate(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(month, year);
}

std::int64_t dayStart(int year, int month, int day) {
  return static_cast<std::int64_t>(daysSinceEpoch(CivilTime{year, month, day, 0, 0, 0})) * 86400;
}

/// A date of the first layout: MM/DD/YY (or with a four-digit year, or "-"
/// between), the day first where only that reading is a date or only that
/// one lies within a day of when the message was written. Gives the day's
/// first second.
std::optional<std::int64_t> postDate(std::string_view text, std::int64_t written) {
  text = trimmedBlanks(text);
  const char sep = text.find('/') != std::string_view::npos ? '/' : '-';
  const std::vector<std::string_view> parts = splitAt(text, sep);
  if (parts.size() != 3 || parts[2].size() == 3 || parts[2].size() == 1) return std::nullopt;
  bool ok = true;
  const int first = numberOf(parts[0], ok);
  const int second = numberOf(parts[1], ok);
  int year = numberOf(parts[2], ok);
  if (!ok || parts[0].size() > 2 || parts[1].size() > 2) return std::nullopt;
  if (parts[2].size() == 2) year += year < 80 ? 2000 : 1900;
  const bool monthFirst = isDate(year, first, second);
  const bool dayFirst = isDate(year, second, first);
  if (!monthFirst && !dayFirst) return std::nullopt;
  if (!dayFirst) return dayStart(year, first, second);
  if (!monthFirst) return dayStart(year, second, first);
  const std::int64_t asWritten = dayStart(year, first, second);
  const std::int64_t swapped = dayStart(year, second, first);
  const auto near = [&](std::int64_t day) { return std::llabs(day - written) < 2 * 86400; };
  return !near(asWritten) && near(swapped) ? swapped : asWritten;
}

/// A time of the first layout as seconds into the day: "07:04a", "7:04am",
/// "8:50 pm", or a 24-hour "19:04".
std::optional<std::int64_t> postTime(std::string_view text) {
  text = trimmedBlanks(text);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2) return std::nullopt;
  bool ok = true;
  int hour = numberOf(text.substr(0, colon), ok);
  if (text.size() < colon + 3) return std::nullopt;
  const int minute = numberOf(text.substr(colon + 1, 2), ok);
  std::string_view rest = trimmedBlanks(text.substr(colon + 3));
  if (!ok || minute > 59) return std::nullopt;
  if (rest.empty()) {
    if (hour > 23) return std::nullopt;
  } else {
    const char half = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    if ((half != 'a' && half != 'p') || hour < 1 || hour > 12) return std::nullopt;
    rest.remove_prefix(1);
    if (!rest.empty() && !equalsIgnoringCase(rest, "m") && !equalsIgnoringCase(rest, ".m."))
      return std::nullopt;
    hour = hour % 12 + (half == 'p' ? 12 : 0);
  }
  return static_cast<std::int64_t>(hour) * 3600 + minute * 60;
}

/// The date and time as a post shows them, from seconds on the calendar.
void setShownWhen(PostFields& fields, std::int64_t at) {
  const CivilTime t = calendarTimeAt(at);
  fields.date = twoDigits(t.month) + "/" + twoDigits(t.day) + "/" + twoDigits(t.year);
  const int shownHour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  fields.time = twoDigits(shownHour) + ":" + twoDigits(t.minute) + (t.hour < 12 ? "a" : "p");
}

/// The fields of the first layout, from its seven lines.
PostReading firstLayout(const std::vector<std::string>& lines, const AreaMessage& message) {
  PostReading reading;
  if (lines.size() < 7) {
    reading.reason = DropReason::TooFewLines;
    return reading;
  }
  ReceivedCall call;
  call.layout = 1;
  PostFields& f = call.fields;
  f.alias = cleanField(lines[0], kFieldWidth);
  f.board = cleanField(lines[1], kFieldWidth);
  f.location = cleanField(lines[4], kFieldWidth);
  f.system = cleanField(lines[5], kFieldWidth);
  f.address = cleanField(lines[6], kFieldWidth);
  const std::optional<std::int64_t> day = postDate(lines[2], message.written);
  const std::optional<std::int64_t> time = postTime(lines[3]);
  if (!day) {
    reading.reason = DropReason::BadDate;
    return reading;
  }
  if (!time) {
    reading.reason = DropReason::BadTime;
    return reading;
  }
  call.called = *day + *time;
  reading.call = call;
  return reading;
}

/// The fields of the second layout: a line naming the fields and a line of
/// their values, both split at "|".
PostReading secondLayout(const std::vector<std::string>& lines, int utcOffsetSeconds) {
  PostReading reading;
  if (lines.size() < 2) {
    reading.reason = DropReason::TooFewLines;
    return reading;
  }
  const std::vector<std::string_view> names = splitAt(lines[0], '|');
  const std::vector<std::string_view> values = splitAt(lines[1], '|');
  if (values.size() != names.size()) {
    reading.reason = DropReason::TooFewLines;
    return reading;
  }
  const auto value = [&](std::string_view name) -> std::string_view {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (equalsIgnoringCase(trimmedBlanks(names[i]), name)) return values[i];
    return {};
  };
  ReceivedCall call;
  call.layout = 2;
  PostFields& f = call.fields;
  // The client field is the caller's connection, often the IP address:
  // it is never read.
  f.alias = cleanField(value("alias"), kFieldWidth);
  f.board = cleanField(value("bbs"), kFieldWidth);
  const std::string city = cleanField(value("city"), kFieldWidth);
  const std::string country = cleanField(value("country"), kFieldWidth);
  f.location = cleanField(city.empty() || country.empty() ? city + country : city + ", " + country,
                          kFieldWidth);
  f.system = cleanField(value("system"), kFieldWidth);
  f.address = cleanField(value("url"), kFieldWidth);
  bool ok = true;
  const std::string_view epoch = trimmedBlanks(value("epoch"));
  long long seconds = 0;
  for (char c : epoch) {
    if (c < '0' || c > '9' || seconds > 100'000'000'000LL) {
      ok = false;
      break;
    }
    seconds = seconds * 10 + (c - '0');
  }
  if (!ok || epoch.empty()) {
    reading.reason = DropReason::BadDate;
    return reading;
  }
  call.called = seconds + utcOffsetSeconds;
  call.called -= call.called % 60;
  reading.call = call;
  return reading;
}

}  // namespace

std::string_view dropReasonText(DropReason reason) {
  return kReasons[static_cast<std::size_t>(reason)].text;
}

std::string_view dropReasonKey(DropReason reason) {
  return kReasons[static_cast<std::size_t>(reason)].key;
}

std::optional<DropReason> dropReasonOfKey(std::string_view key) {
  for (const ReasonName& r : kReasons)
    if (r.key == key) return r.reason;
  return std::nullopt;
}

bool looksLikeIpAddress(std::string_view text) {
  text = trimmedBlanks(text);
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return false;
    text = text.substr(1, close - 1);
  }
  // IPv4, with a port or not: four numbers of up to three digits.
  {
    std::string_view s = text;
    if (const auto colon = s.find(':');
        colon != std::string_view::npos && s.find(':', colon + 1) == std::string_view::npos)
      s = s.substr(0, colon);
    const std::vector<std::string_view> parts = splitAt(s, '.');
    bool all = parts.size() == 4;
    for (std::string_view p : parts) {
      bool ok = true;
      all = all && p.size() <= 3 && numberOf(p, ok) <= 255 && ok;
    }
    if (all) return true;
  }
  // IPv6: hexadecimal groups and at least two colons, nothing else.
  int colons = 0;
  for (char c : text) {
    if (c == ':')
      ++colons;
    else if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.')
      return false;
  }
  return colons >= 2;
}

std::string cleanField(std::string_view text, std::size_t width) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b != 127) out += c;
  }
  std::string_view kept = trimmedBlanks(out);
  if (kept.size() > width) kept = trimmedBlanks(kept.substr(0, width));
  if (looksLikeIpAddress(kept)) return {};
  return std::string(kept);
}

PostReading readPost(const AreaMessage& message, std::int64_t now, int utcOffsetSeconds) {
  PostReading reading;
  if (!equalsIgnoringCase(trimmedBlanks(message.from), kPostFrom) ||
      !equalsIgnoringCase(trimmedBlanks(message.to), kPostTo) ||
      !equalsIgnoringCase(trimmedBlanks(message.subject), kPostSubject))
    return reading;
  const std::vector<std::string_view> all = bodyLines(message.text);
  std::optional<std::string_view> prefix;
  std::size_t at = 0;
  for (; at < all.size() && !prefix; ++at) prefix = beginPrefix(all[at]);
  if (!prefix) {
    reading.reason = DropReason::NoBegin;
    return reading;
  }
  // The block's lines, unscrambled, up to END (or the tear line when END is
  // missing); a quoted post keeps its quote on every line.
  std::vector<std::string> lines;
  for (; at < all.size(); ++at) {
    std::string_view line = all[at];
    if (line.starts_with(*prefix)) line.remove_prefix(prefix->size());
    if (isEnd(line) || line.starts_with("---") || line.starts_with(" * Origin:")) break;
    if (line.starts_with('\x01') || line.starts_with("SEEN-BY:")) continue;
    lines.push_back(rot47(line));
  }
  const bool second = !lines.empty() && lines[0].find('|') != std::string::npos;
  reading = second ? secondLayout(lines, utcOffsetSeconds) : firstLayout(lines, message);
  if (!reading.call) return reading;
  ReceivedCall& call = *reading.call;
  std::optional<DropReason> drop;
  if (call.fields.alias.empty())
    drop = DropReason::NoAlias;
  else if (call.fields.board.empty())
    drop = DropReason::NoBoard;
  else if (call.called > now + kFutureSlackSeconds)
    drop = DropReason::FutureDate;
  if (drop) {
    reading.call.reset();
    reading.reason = *drop;
    return reading;
  }
  setShownWhen(call.fields, call.called);
  call.msgid = message.msgid;
  // A clock far ahead at the sender must not keep its posts on top.
  call.written = message.written > now + kFutureSlackSeconds ? call.called : message.written;
  return reading;
}

std::string postBody(const PostFields& f) {
  std::string body = ">>> BEGIN\r";
  for (const std::string* field :
       {&f.alias, &f.board, &f.date, &f.time, &f.location, &f.system, &f.address})
    body += rot47(*field) + "\r";
  body += ">>> END\r";
  return body;
}

}  // namespace kestrel
