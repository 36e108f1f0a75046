#include "callers/caller_history.h"

#include "callers/caller_format.h"
#include "callers/history_line.h"
#include "console/console.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/text_lines.h"
#include "services/dos_services.h"

namespace kestrel {

namespace {

// How many of the newest stored calls are compared with the new call.
constexpr int kNewestChecked = 9;

}  // namespace

CallDecision exclusionOf(const CallerRecord& record, std::string_view excludeText,
                         std::string_view bypassList) {
  const std::string_view name = trimmedRight(record.name);
  if (!excludeText.empty() && excludeText.find(name) != std::string_view::npos)
    return CallDecision::Excluded;
  const std::string word = " " + record.security + " ";
  if (!bypassList.empty() && bypassList.find(word) != std::string_view::npos)
    return CallDecision::Bypassed;
  return CallDecision::Logged;
}

bool checkExclusions(const CallerRecord& record, std::string_view excludeText,
                     std::string_view bypassList) {
  return exclusionOf(record, excludeText, bypassList) != CallDecision::Logged;
}

namespace {

/// Calls `keep` with each call line of the save file in turn, until it
/// returns false or the lines run out. The file is read only as far as the
/// calls kept, each line only as far as it is kept.
template <typename Keep>
void forEachStoredCall(Host& host, const std::string& saveFilePath, Keep&& keep) {
  TextLines lines(host, saveFilePath, kHistoryLineWidth);
  for (int i = 0; i < kSaveFileHeaderLines && !lines.atEnd(); ++i) lines.next();
  while (!lines.atEnd()) {
    std::string line = lines.next();
    if (line.size() < kShortestHistoryLine) continue;
    // A longer line (another program's line, a damaged file) would run past
    // the 80-column screens of callers.
    if (line.size() > kHistoryLineWidth) line.resize(kHistoryLineWidth);
    if (!keep(std::move(line))) return;
  }
}

}  // namespace

bool loadHistory(Host& host, const std::string& saveFilePath, const std::string& newLine,
                 CallerHistory& history) {
  int slot = 1;
  bool duplicate = false;
  forEachStoredCall(host, saveFilePath, [&](std::string line) {
    if (slot <= kNewestChecked && sameHistoryCall(line, newLine)) {
      duplicate = true;
      return false;
    }
    history[slot++] = std::move(line);
    return slot < kHistoryCapacity;
  });
  return duplicate;
}

CallerHistory recordedHistory(Host& host, const std::string& saveFilePath) {
  CallerHistory history{};
  int slot = 0;
  forEachStoredCall(host, saveFilePath, [&](std::string line) {
    history[slot++] = std::move(line);
    return slot < kHistoryCapacity;
  });
  return history;
}

CallDecision updateHistory(Console& console, Host& host, const Config& config,
                           const CallerRecord& caller, CallerHistory& history) {
  if (const CallDecision left = exclusionOf(caller, config.excludeText, config.bypassList);
      left != CallDecision::Logged)
    return left;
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
