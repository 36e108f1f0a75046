#include "run/log_agreement.h"

#include <unordered_map>

#include "bulletin/call_dates.h"
#include "callers/history_line.h"
#include "callers/stored_call.h"
#include "host/cp437.h"

namespace kestrel {

namespace {

/// The log's newest calls, newest first, each with its history line.
struct LogWindow {
  std::vector<LoggedCall> calls;
  std::vector<std::string> lines;
};

/// The key of a stored line as the log keeps its call: through UTF-8 and
/// back, which leaves most lines as they are but not every byte (255 and
/// a blank are one glyph), so that a call and its entry always meet.
std::string storedKey(std::string_view line) {
  return historyCallKey(utf8ToCp437(cp437ToUtf8(line)));
}

LogWindow readLogWindow(Host& host, const std::string& callLogPath) {
  LogWindow window;
  CallLogReader reader(host, callLogPath, CallLogReader::Order::NewestFirst);
  while (window.calls.size() < static_cast<std::size_t>(kAgreementWindow)) {
    std::optional<LoggedCall> call = reader.next();
    if (!call) break;
    window.lines.push_back(historyLineOf(*call));
    window.calls.push_back(std::move(*call));
  }
  return window;
}

/// The log's entry for a stored call the log lacks, dated as the web
/// outputs date it. The rate the node record held is not in the history:
/// the shown rate's number stands for it (0 for LOCAL or a label).
LoggedCall loggedCallOf(const DatedCall& dated) {
  const StoredCall& c = dated.call;
  LoggedCall call;
  call.node = c.node;
  call.name = cp437ToUtf8(c.name);
  call.location = cp437ToUtf8(c.location);
  call.rate = cp437ToUtf8(c.rate);
  int baud = 0;
  for (char d : c.rate) baud = d >= '0' && d <= '9' && baud <= 6553 ? baud * 10 + (d - '0') : 0;
  call.baud = baud <= 65535 ? baud : 0;
  call.date = dated.date;
  if (c.hour) {
    CivilTime at = dated.date;
    at.hour = *c.hour;
    at.minute = *c.minute;
    call.time = at;
    call.when = dated.when;
  }
  return call;
}

/// The log's lines for the stored calls at `missing` (indexes into
/// `stored`, newest first), oldest first.
std::string logLinesFor(std::span<const std::string> stored, const std::vector<std::size_t>& missing,
                        const LogWindow& window, const CivilTime& today) {
  // Every stored call is dated, so that each takes its year from the calls
  // newer than it as the outputs work it out.
  std::vector<StoredCall> calls;
  std::vector<std::optional<std::size_t>> callAt(stored.size());
  for (std::size_t j = 0; j < stored.size(); ++j) {
    if (std::optional<StoredCall> call = readStoredCall(stored[j])) {
      callAt[j] = calls.size();
      calls.push_back(std::move(*call));
    }
  }
  const std::vector<DatedCall> dated = datedCalls(calls, today, window.calls);
  std::string lines;
  for (auto j = missing.rbegin(); j != missing.rend(); ++j) {
    // A line that holds no call in KESTREL's layout has nothing to log.
    if (callAt[*j]) lines += callLogLine(loggedCallOf(dated[*callAt[*j]]));
  }
  return lines;
}

}  // namespace

LogAgreement agreeWithLog(Host& host, const std::string& callLogPath,
                          std::span<const std::string> stored, const std::optional<NewCall>& newCall,
                          const CivilTime& today) {
  const LogWindow window = readLogWindow(host, callLogPath);
  std::unordered_map<std::string, std::size_t> storedAt;
  for (std::size_t j = 0; j < stored.size(); ++j) storedAt.try_emplace(storedKey(stored[j]), j);
  const std::string newKey = newCall ? storedKey(newCall->line) : std::string();

  // Where each logged call stands in the save file (the new call counts as
  // standing before every stored one), and which stored calls it holds.
  constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
  constexpr std::size_t kNewCall = static_cast<std::size_t>(-2);
  std::vector<std::size_t> inStored(window.lines.size(), kNowhere);
  std::vector<bool> logged(stored.size(), false);
  std::optional<std::size_t> oldestShared;
  bool newCallLogged = false;
  for (std::size_t i = 0; i < window.lines.size(); ++i) {
    const std::string key = historyCallKey(window.lines[i]);
    if (newCall && key == newKey) {
      inStored[i] = kNewCall;
      newCallLogged = true;
    } else if (const auto at = storedAt.find(key); at != storedAt.end()) {
      inStored[i] = at->second;
      logged[at->second] = true;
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
  std::unordered_map<std::string, bool> put;
  for (std::size_t i = 0; oldestShared && i < *oldestShared; ++i) {
    if (inStored[i] == kNewCall) continue;
    if (inStored[i] != kNowhere) {
      place = inStored[i] + 1;
      continue;
    }
    if (!put.try_emplace(historyCallKey(window.lines[i]), true).second) continue;
    putBefore[place].push_back(i);
  }
  agreement.stored.reserve(stored.size() + put.size());
  for (std::size_t j = 0; j <= stored.size(); ++j) {
    for (std::size_t i : putBefore[j]) agreement.stored.push_back(window.lines[i]);
    if (j < stored.size()) agreement.stored.push_back(stored[j]);
  }
  agreement.putInSaveFile = static_cast<int>(put.size());

  // Stored calls the log lacks, newer than the newest call both hold.
  std::vector<std::size_t> missing;
  for (std::size_t j = 0; j < stored.size() && !logged[j]; ++j) missing.push_back(j);
  // The new call's date is known in full, and no stored call is newer.
  if (!missing.empty())
    agreement.toLog = logLinesFor(stored, missing, window, newCall ? newCall->logged.date : today);
  for (char c : agreement.toLog) agreement.putInLog += c == '\n';
  if (newCall && !newCallLogged) {
    agreement.toLog += callLogLine(newCall->logged);
    ++agreement.putInLog;
  }
  return agreement;
}

}  // namespace kestrel
