#include "callers/caller_history.h"

#include "callers/caller_format.h"
#include "console/console.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/text_lines.h"
#include "services/dos_services.h"

namespace kestrel {

namespace {

constexpr int kHeaderLines = 9;
constexpr std::size_t kShortestCallLine = 15;
constexpr std::size_t kLongestCallLine = 79;
constexpr int kNewestChecked = 9;
// Month, day, time to the minute and node column.
constexpr std::size_t kCallKeyWidth = 20;

}  // namespace

bool checkExclusions(const CallerRecord& record, std::string_view excludeText,
                     std::string_view bypassList) {
  const std::string_view name = trimmedRight(record.name);
  if (!excludeText.empty() && excludeText.find(name) != std::string_view::npos) return true;
  const std::string word = " " + record.security + " ";
  return !bypassList.empty() && bypassList.find(word) != std::string_view::npos;
}

bool loadHistory(Host& host, const std::string& saveFilePath, const std::string& newLine,
                 CallerHistory& history) {
  // Read only as far as the calls kept, each line only as far as it is kept.
  TextLines lines(host, saveFilePath, kLongestCallLine);
  for (int i = 0; i < kHeaderLines && !lines.atEnd(); ++i) lines.next();
  const std::string key = newLine.substr(0, kCallKeyWidth);
  int slot = 1;
  while (slot < kHistoryCapacity && !lines.atEnd()) {
    std::string line = lines.next();
    if (line.size() < kShortestCallLine) continue;
    // A history line is at most 79 characters; a longer one (another program's
    // line, a damaged file) would run past the 80-column screens of callers.
    if (line.size() > kLongestCallLine) line.resize(kLongestCallLine);
    if (slot <= kNewestChecked && line.substr(0, kCallKeyWidth) == key) return true;
    history[slot++] = std::move(line);
  }
  return false;
}

CallDecision updateHistory(Console& console, Host& host, const Config& config,
                           const CallerRecord& caller, CallerHistory& history) {
  if (checkExclusions(caller, config.excludeText, config.bypassList)) return CallDecision::Excluded;
  console.showCentredAt(kStatusRow, config.saveFileMissing ? "Creating output files."
                                                           : "Updating caller information.");
  history[0] = historyLine(caller);
  // The configuration was read before this run held the lock, so another
  // node may have created the save file since: look again, or its calls
  // would be written over.
  const bool saveFileExists = !config.saveFileMissing || EntryExists(host, config.saveFilePath);
  if (saveFileExists && loadHistory(host, config.saveFilePath, history[0], history))
    return CallDecision::AlreadyRecorded;
  console.timedPause(1);
  return CallDecision::Logged;
}

}  // namespace kestrel
