#include "callers/call_log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <variant>
#include <vector>

#include "callers/caller_format.h"
#include "callers/history_line.h"
#include "callers/stored_call.h"
#include "host/ascii_text.h"
#include "host/cp437.h"
#include "host/log_file.h"

namespace kestrel {

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;

// A value of a call's line: a string, a whole number, null, or anything
// else (which no known field takes).
struct Null {};
struct Other {};
using Value = std::variant<std::string, std::int64_t, Null, Other>;

// The bytes a string takes as they are: all but the quote, the backslash
// and the control characters.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 256; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// Reads the flat JSON object of one line. Strict where RFC 8259 is: no
// control characters in strings, no trailing commas, nothing after the
// object but blanks.
class LineParser {
 public:
  explicit LineParser(std::string_view text) : text_(text) {}

  /// Calls `field` with each key and value; false when the line is no
  /// JSON object. A string of a key `kept` turns down is checked as fully
  /// as any other, and handed on empty.
  template <typename Field, typename Kept>
  bool object(Field field, Kept kept) {
    blanks();
    if (!take('{')) return false;
    blanks();
    if (take('}')) return rest();
    do {
      blanks();
      std::string key;
      if (!string(&key)) return false;
      blanks();
      if (!take(':')) return false;
      blanks();
      Value value;
      if (!this->value(value, 0, kept(std::string_view(key)))) return false;
      field(key, value);
      blanks();
    } while (take(','));
    return take('}') && rest();
  }

 private:
  bool rest() {
    blanks();
    return at_ == text_.size();
  }
  void blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool value(Value& out, int depth, bool kept) {
    if (depth > 8 || at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') {
      std::string s;
      if (!string(kept ? &s : nullptr)) return false;
      out = std::move(s);
      return true;
    }
    if (c == 'n') return word("null") && (out = Null{}, true);
    if (c == 't') return word("true") && (out = Other{}, true);
    if (c == 'f') return word("false") && (out = Other{}, true);
    if (c == '{' || c == '[') return nested(out, depth);
    return number(out);
  }

  // An object or array in a field no reader knows: checked, then passed by.
  bool nested(Value& out, int depth) {
    const char close = text_[at_] == '{' ? '}' : ']';
    ++at_;
    blanks();
    if (take(close)) return out = Other{}, true;
    do {
      blanks();
      if (close == '}') {
        if (!string(nullptr)) return false;
        blanks();
        if (!take(':')) return false;
        blanks();
      }
      Value inner;
      if (!value(inner, depth + 1, false)) return false;
      blanks();
    } while (take(','));
    return take(close) && (out = Other{}, true);
  }

  bool number(Value& out) {
    const std::size_t start = at_;
    take('-');
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    const std::size_t whole = at_ - digits;
    if (whole == 0 || (whole > 1 && text_[digits] == '0')) return false;
    bool integral = true;
    if (take('.')) {
      integral = false;
      const std::size_t f = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == f) return false;
    }
    if (take('e') || take('E')) {
      integral = false;
      if (!take('+')) take('-');
      const std::size_t e = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == e) return false;
    }
    if (!integral || whole > 12) return out = Other{}, true;
    std::int64_t n = 0;
    for (std::size_t i = digits; i < at_; ++i) n = n * 10 + (text_[i] - '0');
    out = text_[start] == '-' ? -n : n;
    return true;
  }

  bool hex4(std::uint32_t& out) {
    if (at_ + 4 > text_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return false;
      out = out * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }

  // A string, into `out`; with no `out` only checked.
  bool string(std::string* out) {
    std::string unkept;  // what an escape of an unkept string stands for
    std::string& to = out ? *out : unkept;
    if (!take('"')) return false;
    while (at_ < text_.size()) {
      // A run of plain characters goes in at once.
      std::size_t end = at_;
      while (end < text_.size() && kPlain[static_cast<unsigned char>(text_[end])]) ++end;
      if (out) out->append(text_, at_, end - at_);
      at_ = end;
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') {
        if (!out) return true;
        // A line written by another program may hold bytes that are no
        // UTF-8: they read as U+FFFD, as they would be written. A text of
        // ASCII alone, as most are, is valid as it is.
        if (std::any_of(to.begin(), to.end(),
                        [](char b) { return static_cast<unsigned char>(b) >= 0x80; }))
          to = validUtf8(to);
        return true;
      }
      if (c < 0x20) return false;
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"':
          to += '"';
          break;
        case '\\':
          to += '\\';
          break;
        case '/':
          to += '/';
          break;
        case 'b':
          to += '\b';
          break;
        case 'f':
          to += '\f';
          break;
        case 'n':
          to += '\n';
          break;
        case 'r':
          to += '\r';
          break;
        case 't':
          to += '\t';
          break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low;
            if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          appendUtf8(to, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The number of exactly `width` digits at `at`, when the text has them.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t width) {
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The date of a "yyyy-mm-dd" text, when it is a real calendar date.
std::optional<CivilTime> parseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 ||
      *day > daysInMonth(*month, *year))
    return std::nullopt;
  CivilTime t;
  t.year = *year, t.month = *month, t.day = *day;
  return t;
}

// The time of day of a "hh:mm" text, when it is one.
std::optional<CivilTime> parseIsoTimeOfDay(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  const auto hour = digitsAt(text, 0, 2), minute = digitsAt(text, 3, 2);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  CivilTime t;
  t.hour = *hour, t.minute = *minute;
  return t;
}

bool sameTime(const std::optional<CivilTime>& a, const std::optional<CivilTime>& b) {
  if (!a || !b) return !a && !b;
  return a->hour == b->hour && a->minute == b->minute;
}

// Where the last "\n" of `text` is; memrchr looks a word at a time where
// rfind looks at each byte.
std::size_t lastLineEnd(std::string_view text) {
  const void* at = memrchr(text.data(), '\n', text.size());
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data())
            : std::string::npos;
}

// Whether every byte of `bytes` (which holds no quote) is plain, looked at
// eight bytes at a time: no control character and no backslash. `high`
// tells whether any is beyond ASCII.
bool plainBytes(std::string_view bytes, bool& high) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  if (bytes.size() < 8) {
    unsigned char seen = 0;
    for (const char b : bytes) {
      const auto c = static_cast<unsigned char>(b);
      if (!kPlain[c]) return false;
      seen |= c;
    }
    high = seen >= 0x80;
    return true;
  }
  std::uint64_t faults = 0, highs = 0;
  const auto look = [&](std::size_t at) {
    std::uint64_t x;
    std::memcpy(&x, bytes.data() + at, 8);
    const std::uint64_t slash = x ^ (kOnes * '\\');
    // A byte below 0x20, or a backslash (a byte of zero after the xor): the
    // borrow of the subtraction only ever adds to a byte above one found.
    faults |= ((x - kOnes * 0x20) & ~x) | ((slash - kOnes) & ~slash);
    highs |= x;
  };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) look(at);
  // The last bytes as the eight that end the text, some looked at twice.
  if (at < bytes.size()) look(bytes.size() - 8);
  high = (highs & kHighBits) != 0;
  return (faults & kHighBits) == 0;
}

// The line as callLogLine writes it, read field by field in that order:
// its texts without escapes, its numbers whole. It gives the
// call the full reading gives, or nothing for any line it does not know
// in every byte, which the full reading then takes.
class WrittenLine {
 public:
  explicit WrittenLine(std::string_view text) : text_(text) {}

  /// Fills `call`; false (and `call` in any state) for a line it does not
  /// read.
  bool read(CallFields fields, LoggedCall& call) {
    const bool all = fields == CallFields::All;
    std::string_view date, time;
    std::string when;
    std::int64_t node = 0, baud = 0;
    if (!word("{\"node\":") || !whole(node) || !word(",\"name\":") ||
        !text(all ? &call.name : nullptr) || !word(",\"location\":") ||
        !text(all ? &call.location : nullptr) || !word(",\"rate\":") ||
        !text(all ? &call.rate : nullptr) || !word(",\"baud\":") || !whole(baud) ||
        !word(",\"date\":") || !view(date) || !word(",\"time\":"))
      return false;
    const bool timed = !word("null");
    if (timed && !view(time)) return false;
    if (!word(",\"when\":")) return false;
    const bool hasWhen = !word("null");
    if (hasWhen && !text(all ? &when : nullptr)) return false;
    if (!word("}")) return false;
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
    if (at_ != text_.size()) return false;
    const std::optional<CivilTime> day = parseIsoDate(date);
    if (node < 1 || node > 255 || baud < 0 || baud > 65535 || !day) return false;
    call.node = static_cast<int>(node);
    call.baud = static_cast<int>(baud);
    call.date = *day;
    if (timed) {
      call.time = parseIsoTimeOfDay(time);
      if (!call.time) return false;
    }
    if (hasWhen && all) call.when = std::move(when);
    return true;
  }

 private:
  // The literal `w` next; its length known here, so the comparison is a few
  // loads.
  template <std::size_t N>
  bool word(const char (&w)[N]) {
    constexpr std::size_t n = N - 1;
    if (text_.size() - at_ < n || std::memcmp(text_.data() + at_, w, n) != 0) return false;
    at_ += n;
    return true;
  }
  // A whole number of 1 to 9 digits, no leading zero, that no fraction or
  // exponent follows.
  bool whole(std::int64_t& n) {
    const std::size_t start = at_;
    n = 0;
    while (at_ < text_.size() && at_ - start < 10 && text_[at_] >= '0' && text_[at_] <= '9')
      n = n * 10 + (text_[at_++] - '0');
    const std::size_t digits = at_ - start;
    if (digits == 0 || digits > 9 || (digits > 1 && text_[start] == '0')) return false;
    return at_ < text_.size() && text_[at_] != '.' && text_[at_] != 'e' && text_[at_] != 'E';
  }
  // A string without escapes: the bytes up to its closing quote, each of
  // them plain (kPlain); `high` tells whether any is beyond ASCII.
  bool view(std::string_view& out, bool& high) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    const std::size_t start = ++at_;
    const void* quote = std::memchr(text_.data() + start, '"', text_.size() - start);
    if (!quote) return false;
    const std::size_t end =
        static_cast<std::size_t>(static_cast<const char*>(quote) - text_.data());
    if (!plainBytes(text_.substr(start, end - start), high)) return false;
    out = text_.substr(start, end - start);
    at_ = end + 1;
    return true;
  }
  bool view(std::string_view& out) {
    bool high = false;
    return view(out, high);
  }
  // A string kept as the full reading keeps it: bytes that are no UTF-8
  // read as U+FFFD.
  bool text(std::string* out) {
    std::string_view v;
    bool high = false;
    if (!view(v, high)) return false;
    if (!out) return true;
    if (high)
      *out = validUtf8(v);
    else
      out->assign(v);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool sameCall(const LoggedCall& a, const LoggedCall& b) {
  const bool years = a.date.year == 0 || b.date.year == 0 || a.date.year == b.date.year;
  return a.node == b.node && years && a.date.month == b.date.month && a.date.day == b.date.day &&
         sameTime(a.time, b.time) && a.name == b.name;
}

LoggedCall loggedCallFor(const CallerRecord& caller) {
  LoggedCall call;
  call.node = caller.node;
  call.baud = caller.storedBaud;
  call.date = callDate(caller.storedDayCount);
  call.name = cp437ToUnicode(trimmedRight(lineText(caller.name, kHistoryName.width)));
  call.location = cp437ToUnicode(trimmedRight(lineText(caller.location, kHistoryLocation.width)));
  call.rate = cp437ToUnicode(trimmed(lineText(caller.baud, kHistoryRate.width)));
  if (caller.storedSeconds >= 0 && caller.storedSeconds < 24 * 60 * 60) {
    CivilTime at = call.date;
    at.hour = caller.storedSeconds / 3600;
    at.minute = caller.storedSeconds / 60 % 60;
    call.time = at;
    call.when = localRfc3339Text(at);
  }
  return call;
}

std::string historyLineOf(const LoggedCall& call) {
  // A month and a day of the log are two digits each; any other number is
  // written whole, as printf would.
  const bool twoEach =
      call.date.month >= 0 && call.date.month <= 99 && call.date.day >= 0 && call.date.day <= 99;
  const std::string date =
      twoEach ? twoDigits(call.date.month) + "/" + twoDigits(call.date.day)
              : std::to_string(call.date.month) + "/" + std::to_string(call.date.day);
  const std::string time =
      formatCallTime(call.time ? call.time->hour * 3600 + call.time->minute * 60 : -1);
  // Text in ASCII alone is the same bytes in code page 437.
  const auto cp437 = [](const std::string& utf8) {
    return std::all_of(utf8.begin(), utf8.end(),
                       [](char b) { return static_cast<unsigned char>(b) < 0x80; })
               ? utf8
               : utf8ToCp437(utf8);
  };
  const std::string rate = rightAligned(cp437(call.rate), kHistoryRate.width);
  // Padded or cut to the column's width in place, as padRight does.
  std::string name = cp437(call.name), location = cp437(call.location);
  name.resize(kHistoryName.width, ' ');
  location.resize(kHistoryLocation.width, ' ');
  return composeHistoryLine({date, time, call.node, rate, name, location});
}

std::string callJson(const LoggedCall& call, bool baudKnown, std::optional<bool> dateInferred) {
  std::string line;
  appendCallJson(line, call, baudKnown, dateInferred);
  return line;
}

void appendCallJson(std::string& out, const LoggedCall& call, bool baudKnown,
                    std::optional<bool> dateInferred) {
  out += "{\"node\":";
  out += std::to_string(call.node);
  out += ",\"name\":";
  appendJsonString(out, call.name);
  out += ",\"location\":";
  appendJsonString(out, call.location);
  out += ",\"rate\":";
  appendJsonString(out, call.rate);
  out += ",\"baud\":";
  out += baudKnown ? std::to_string(call.baud) : std::string("null");
  out += ",\"date\":\"";
  out += isoDate(call.date);
  out += "\",\"time\":";
  if (call.time)
    out.append("\"").append(isoTimeOfDay(*call.time)).append("\"");
  else
    out += "null";
  out += ",\"when\":";
  if (call.when)
    appendJsonString(out, *call.when);
  else
    out += "null";
  if (dateInferred) out += *dateInferred ? ",\"dateInferred\":true" : ",\"dateInferred\":false";
  out += '}';
}

std::string callLogLine(const LoggedCall& call) {
  std::string line;
  appendCallJson(line, call);
  line += '\n';
  return line;
}

namespace {

// The full reading of a line: any JSON object with the fields of a call.
bool readAnyLine(std::string_view line, CallFields fields, LoggedCall& call) {
  enum Seen { kNode = 1, kName = 2, kLocation = 4, kRate = 8, kBaud = 16, kDate = 32, kTime = 64 };
  int seen = 0;
  bool fine = true;
  const auto text = [](Value& v) { return std::get_if<std::string>(&v); };
  const auto whole = [](const Value& v) { return std::get_if<std::int64_t>(&v); };
  const auto kept = [fields](std::string_view key) {
    return fields == CallFields::All || key == "date" || key == "time";
  };
  const bool parsed = LineParser(line).object(
      [&](const std::string& field, Value& v) {
        // Compared as views: a length that differs ends a comparison at once.
        const std::string_view key = field;
        if (key == "node") {
          const auto* n = whole(v);
          fine = fine && n && *n >= 1 && *n <= 255;
          if (n) call.node = static_cast<int>(*n);
          seen |= kNode;
        } else if (key == "name" || key == "location" || key == "rate") {
          const auto* s = text(v);
          fine = fine && s;
          if (s)
            (key == "name"       ? call.name
             : key == "location" ? call.location
                                 : call.rate) = std::move(*s);
          seen |= key == "name" ? kName : key == "location" ? kLocation : kRate;
        } else if (key == "baud") {
          const auto* n = whole(v);
          fine = fine && n && *n >= 0 && *n <= 65535;
          if (n) call.baud = static_cast<int>(*n);
          seen |= kBaud;
        } else if (key == "date") {
          const auto* s = text(v);
          const auto date = s ? parseIsoDate(*s) : std::nullopt;
          fine = fine && date;
          if (date) call.date = *date;
          seen |= kDate;
        } else if (key == "time") {
          const auto* s = text(v);
          if (s) call.time = parseIsoTimeOfDay(*s);
          fine = fine && (std::holds_alternative<Null>(v) || call.time);
          seen |= kTime;
        } else if (key == "when") {
          if (auto* s = text(v); s && kept(key)) call.when = std::move(*s);
          fine = fine && (text(v) || std::holds_alternative<Null>(v));
        }
      },
      kept);
  constexpr int kRequired = kNode | kName | kLocation | kRate | kBaud | kDate | kTime;
  return parsed && fine && seen == kRequired;
}

}  // namespace

std::optional<LoggedCall> parseCallLogLine(std::string_view line, CallFields fields) {
  // Lines as KESTREL writes them, nearly all of a log, are read at once;
  // the call is made in place, and handed back without a copy.
  std::optional<LoggedCall> call(std::in_place);
  if (!WrittenLine(line).read(fields, *call)) {
    *call = LoggedCall{};
    if (!readAnyLine(line, fields, *call)) call.reset();
  }
  return call;
}

CallLogReader::CallLogReader(Host& host, std::string_view dosName, Order order)
    : file_(std::make_unique<LogFile>(host, dosName)), order_(order) {
  position_ = order == Order::NewestFirst ? file_->size() : 0;
}

CallLogReader::~CallLogReader() = default;

bool CallLogReader::readPiece() {
  std::int64_t start = position_;
  std::size_t size = kPieceSize;
  if (order_ == Order::NewestFirst) {
    if (position_ == 0) return false;
    start = std::max<std::int64_t>(0, position_ - static_cast<std::int64_t>(kPieceSize));
    size = static_cast<std::size_t>(position_ - start);
  } else if (position_ >= file_->size()) {
    return false;
  }
  if (order_ == Order::NewestFirst) {
    // The piece goes in front of the bytes not yet handed out, read straight
    // into its place.
    std::string joined(size + held_, '\0');
    const std::size_t got = file_->readAt(start, joined.data(), size);
    if (got == 0) return false;  // the file shrank since it was opened
    std::copy_n(pending_.begin(), held_, joined.begin() + static_cast<std::ptrdiff_t>(got));
    joined.resize(got + held_);
    pending_ = std::move(joined);
    held_ = pending_.size();
    position_ = start;
  } else {
    const std::size_t held = pending_.size();
    pending_.resize(held + size);
    const std::size_t got = file_->readAt(start, pending_.data() + held, size);
    pending_.resize(held + got);
    if (got == 0) return false;  // the file shrank since it was opened
    position_ += static_cast<std::int64_t>(got);
  }
  return true;
}

std::optional<std::string_view> CallLogReader::nextLine() {
  return order_ == Order::NewestFirst ? nextLineFromEnd() : nextLineFromStart();
}

std::optional<std::string_view> CallLogReader::nextLineFromEnd() {
  while (!finished_) {
    const std::size_t end = lastLineEnd(std::string_view(pending_).substr(0, held_));
    if (end != std::string::npos) {
      // The line stays where it was read, behind the bytes still held, until
      // the next line is asked for.
      const std::string_view line = std::string_view(pending_).substr(end + 1, held_ - end - 1);
      held_ = end;
      if (overlong_) {
        overlong_ = false;
        ++skipped_;
        continue;
      }
      return line;
    }
    if (held_ > kLongestLogLine) {
      // No line end in sight: the line is dropped a piece at a time.
      overlong_ = true;
      pending_.clear();
      held_ = 0;
    }
    if (!readPiece()) {
      finished_ = true;
      if (overlong_) {
        ++skipped_;
        return std::nullopt;
      }
      const std::string_view line = std::string_view(pending_).substr(0, held_);
      held_ = 0;
      return line;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> CallLogReader::nextLineFromStart() {
  while (!finished_) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      // The line goes to a buffer of its own that keeps its room from line
      // to line, so reading a line allocates nothing.
      line_.assign(pending_, 0, end);
      pending_.erase(0, end + 1);
      if (overlong_) {
        overlong_ = false;
        ++skipped_;
        continue;
      }
      return std::string_view(line_);
    }
    if (pending_.size() > kLongestLogLine) {
      // No line end in sight: the line is dropped a piece at a time.
      overlong_ = true;
      pending_.clear();
    }
    if (!readPiece()) {
      finished_ = true;
      if (overlong_) {
        ++skipped_;
        return std::nullopt;
      }
      line_ = std::move(pending_);
      return std::string_view(line_);
    }
  }
  return std::nullopt;
}

std::optional<LoggedCall> CallLogReader::next(CallFields fields) {
  while (const std::optional<std::string_view> line = nextLine()) {
    if (line->empty() || *line == "\r") continue;
    if (line->size() <= kLongestLogLine) {
      if (std::optional<LoggedCall> call = parseCallLogLine(*line, fields)) return call;
    }
    ++skipped_;
  }
  return std::nullopt;
}

}  // namespace kestrel
