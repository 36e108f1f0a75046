#include "callers/caller_history.h"

#include "callers/caller_format.h"
#include "console/console.h"
#include "host/files.h"
#include "host/text_lines.h"
#include "run/run_state.h"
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
  std::string_view name = record.name;
  const std::size_t last = name.find_last_not_of(' ');
  name = last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
  if (!excludeText.empty() && excludeText.find(name) != std::string_view::npos) return true;
  const std::string word = " " + record.security + " ";
  return !bypassList.empty() && bypassList.find(word) != std::string_view::npos;
}

bool loadHistory(Run& run, const std::string& saveFilePath, const std::string& newLine) {
  const std::string content = readWholeFile(run.host, saveFilePath);
  TextLines lines(content);
  for (int i = 0; i < kHeaderLines && !lines.atEnd(); ++i) lines.next();
  const std::string key = newLine.substr(0, kCallKeyWidth);
  int slot = 1;
  while (slot < HistoryCapacity && !lines.atEnd()) {
    std::string line = lines.next();
    if (line.size() < kShortestCallLine) continue;
    // A history line is at most 79 characters; a longer one (another program's
    // line, a damaged file) would run past the 80-column screens of callers.
    if (line.size() > kLongestCallLine) line.resize(kLongestCallLine);
    if (slot <= kNewestChecked && line.substr(0, kCallKeyWidth) == key) return true;
    run.history[slot++] = std::move(line);
  }
  return false;
}

void updateHistory(Run& run) {
  const Config& config = run.config;
  if (checkExclusions(run.caller, config.excludeText, config.bypassList)) {
    run.callExcluded = true;
    return;
  }
  showCentredAt(run, 20,
                config.saveFileMissing ? "Creating output files." : "Updating caller information.");
  run.history[0] = historyLine(run.caller);
  // The configuration was read before this run held the lock, so another
  // node may have created the save file since: look again, or its calls
  // would be written over.
  bool saveFileExists = !config.saveFileMissing;
  if (!saveFileExists) {
    int count = 0;
    CountMatches(run.host, config.saveFilePath, count);
    saveFileExists = count > 0;
  }
  if (saveFileExists && loadHistory(run, config.saveFilePath, run.history[0])) {
    run.callExcluded = true;
    return;
  }
  pause(run, 1);
}

}  // namespace kestrel
