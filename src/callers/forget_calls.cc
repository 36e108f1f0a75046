#include "callers/forget_calls.h"

#include <array>
#include <optional>

#include "callers/call_log.h"
#include "callers/stored_call.h"
#include "host/ascii_text.h"
#include "host/cp437.h"
#include "host/files.h"
#include "host/log_file.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

std::string folded(std::string_view text) {
  return upperCased(trimmedRight(text));
}

/// A JSON string's text between its quotes.
std::string jsonInner(std::string_view utf8) {
  const std::string quoted = jsonString(utf8);
  return quoted.substr(1, quoted.size() - 2);
}

/// The longest line the call log's reader takes as a call; a longer line is
/// copied through as it is, in pieces.
constexpr std::size_t kLongestLine = kLongestLogLine;

/// The name asked for in both encodings, folded: as code page 437 (what
/// the save file holds) and as UTF-8 (what the call log holds).
struct AskedName {
  std::string cp437, utf8;
};

AskedName askedName(std::string_view asked) {
  if (validUtf8(asked) == asked) return {folded(utf8ToCp437(asked)), folded(asked)};
  return {folded(asked), folded(cp437ToUtf8(asked))};
}

}  // namespace

std::string foldedName(std::string_view name) {
  return askedName(name).cp437;
}

bool isNameInHistory(std::string_view stored, std::string_view asked) {
  const std::string want = askedName(asked).cp437;
  return !want.empty() && folded(stored) == want;
}

bool isNameInCallLog(std::string_view stored, std::string_view asked) {
  const std::string want = askedName(asked).utf8;
  return !want.empty() && folded(stored) == want;
}

bool mentionsName(std::string_view text, std::string_view asked) {
  const AskedName name = askedName(asked);
  if (name.cp437.empty()) return false;
  const std::string haystack = upperCased(text);
  for (const std::string& form : {name.cp437, name.utf8, upperCased(jsonInner(name.utf8))})
    if (haystack.find(form) != std::string::npos) return true;
  return false;
}

int forgetInHistory(CallerHistory& history, std::string_view asked) {
  int removed = 0;
  std::size_t to = 0;
  for (std::size_t from = 0; from < history.size(); ++from) {
    if (history[from].empty()) continue;
    const std::optional<StoredCall> call = readStoredCall(history[from]);
    const bool goes =
        call ? isNameInHistory(call->name, asked) : mentionsName(history[from], asked);
    if (goes) {
      ++removed;
      continue;
    }
    if (to != from) history[to] = std::move(history[from]);
    ++to;
  }
  for (; to < history.size(); ++to) history[to].clear();
  return removed;
}

CallLogForgetting forgetInCallLog(Host& host, std::string_view dosName, std::string_view asked,
                                  ReplacedFile* out) {
  CallLogForgetting result;
  LogFile log(host, dosName);
  if (!log.exists()) return result;
  std::string line;
  bool overlong = false;  // the line passed kLongestLine: copied as it comes
  auto keep = [&](std::string_view bytes) {
    if (out) out->write(bytes);
    result.kept += static_cast<std::int64_t>(bytes.size());
  };
  // A whole line (without its line feed) that holds a call or mentions the
  // name goes; any other stays.
  auto decide = [&](bool ended) {
    const std::optional<LoggedCall> call = parseCallLogLine(line);
    const bool goes = call ? isNameInCallLog(call->name, asked) : mentionsName(line, asked);
    if (goes)
      ++result.removed;
    else
      keep(ended ? line + "\n" : line);
    line.clear();
  };
  std::array<char, 65536> piece;
  for (std::int64_t at = 0; at < log.size();) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(log.size() - at, piece.size()));
    const std::size_t got = log.readAt(at, piece.data(), want);
    if (got == 0) break;
    at += static_cast<std::int64_t>(got);
    for (std::size_t i = 0; i < got; ++i) {
      const char c = piece[i];
      if (overlong) {
        keep(std::string_view(&c, 1));
        overlong = c != '\n';
        continue;
      }
      if (c == '\n') {
        decide(true);
      } else if (line.size() < kLongestLine) {
        line += c;
      } else {
        // No call is this long: the line is no call of anybody's.
        keep(line);
        keep(std::string_view(&c, 1));
        line.clear();
        overlong = true;
      }
    }
  }
  if (!line.empty()) decide(false);  // a last line torn by a crash
  return result;
}

}  // namespace kestrel
