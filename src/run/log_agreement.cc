#include "run/log_agreement.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "callers/history_line.h"
#include "host/cp437.h"

namespace kestrel {

namespace {

/// The history lines of the log's newest calls, newest first, and the key
/// of each.
struct LogWindow {
  std::vector<std::string> lines;
  std::vector<std::string> keys;
};

/// The key of a stored line as the log keeps its call: through UTF-8 and
/// back, which leaves most lines as they are but not every byte (255 and
/// a blank are one glyph), so that a call and its entry always meet.
std::string storedKey(std::string_view line) {
  // Each byte's glyph is one UTF-8 sequence that reads back as one byte, so
  // the trip goes byte by byte, through a table made by the trip itself.
  static const std::array<char, 256> kTrip = [] {
    std::array<char, 256> trip{};
    for (int b = 0; b < 256; ++b)
      trip[static_cast<std::size_t>(b)] =
          utf8ToCp437(cp437ToUtf8(std::string(1, static_cast<char>(b)))).front();
    return trip;
  }();
  std::string tripped(line);
  for (char& c : tripped) c = kTrip[static_cast<unsigned char>(c)];
  return historyCallKey(tripped);
}

LogWindow readLogWindow(Host& host, const std::string& callLogPath, std::size_t size) {
  LogWindow window;
  CallLogReader reader(host, callLogPath, CallLogReader::Order::NewestFirst);
  while (window.lines.size() < size) {
    const std::optional<LoggedCall> call = reader.next();
    if (!call) break;
    window.lines.push_back(historyLineOf(*call));
    window.keys.push_back(historyCallKey(window.lines.back()));
  }
  return window;
}

}  // namespace

LogAgreement agreeWithLog(Host& host, const std::string& callLogPath,
                          std::span<const std::string> stored, std::span<const LoggedCall> backlog,
                          const std::optional<NewCall>& newCall) {
  // A run cut short after it appended the backlog and before it removed
  // it left the backlog's calls among the log's newest: the window holds
  // them all.
  const LogWindow window = readLogWindow(host, callLogPath, kAgreementWindow + backlog.size());
  std::unordered_map<std::string, std::size_t> storedAt;
  for (std::size_t j = 0; j < stored.size(); ++j) storedAt.try_emplace(storedKey(stored[j]), j);
  const std::string newKey = newCall ? storedKey(newCall->line) : std::string();

  // Where each logged call stands in the save file (the new call counts as
  // standing before every stored one).
  constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
  constexpr std::size_t kNewCall = static_cast<std::size_t>(-2);
  std::vector<std::size_t> inStored(window.lines.size(), kNowhere);
  std::optional<std::size_t> oldestShared;
  bool newCallLogged = false;
  for (std::size_t i = 0; i < window.lines.size(); ++i) {
    const std::string& key = window.keys[i];
    if (newCall && key == newKey) {
      inStored[i] = kNewCall;
      newCallLogged = true;
    } else if (const auto at = storedAt.find(key); at != storedAt.end()) {
      inStored[i] = at->second;
    } else {
      continue;
    }
    oldestShared = i;
  }

  LogAgreement agreement;
  // Logged calls the save file lacks, newer than the oldest call both hold:
  // each goes after the stored call that the next newer logged one is.
  std::vector<std::vector<std::size_t>> putBefore(stored.size() + 1);
  std::size_t place = 0;  // before stored[place]
  std::unordered_set<std::string> put;
  for (std::size_t i = 0; oldestShared && i < *oldestShared; ++i) {
    if (inStored[i] == kNewCall) continue;
    if (inStored[i] != kNowhere) {
      place = inStored[i] + 1;
      continue;
    }
    if (!put.insert(window.keys[i]).second) continue;
    putBefore[place].push_back(i);
  }
  agreement.stored.reserve(stored.size() + put.size());
  for (std::size_t j = 0; j <= stored.size(); ++j) {
    for (std::size_t i : putBefore[j]) agreement.stored.push_back(window.lines[i]);
    if (j < stored.size()) agreement.stored.push_back(stored[j]);
  }
  agreement.putInSaveFile = static_cast<int>(put.size());

  // The backlog's calls the log lacks, each once, then the new call.
  std::unordered_set<std::string> inLog;
  for (const std::string& key : window.keys) inLog.insert(key);
  for (const LoggedCall& waiting : backlog) {
    if (inLog.insert(historyCallKey(historyLineOf(waiting))).second)
      agreement.toLog += callLogLine(waiting);
  }
  if (newCall && !newCallLogged && inLog.insert(newKey).second)
    agreement.toLog += callLogLine(newCall->logged);
  return agreement;
}

}  // namespace kestrel
