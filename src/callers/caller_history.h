// The history of recent calls: exclusions, duplicates and the save file.
#pragma once

#include <string>
#include <string_view>

#include "callers/callers.h"
#include "config/config.h"

namespace kestrel {

class Console;
class Host;

/// What the history phase decided about the call.
enum class CallDecision {
  Logged,           ///< the history is ready for the writer, the new call in slot 0
  Excluded,         ///< left out by EXCLUDE= (the caller's name); no file was read
  Bypassed,         ///< left out by BYPASS= (the caller's security level); no file was read
  AlreadyRecorded,  ///< one of the nine newest stored calls is this call
};

/// Applies the exclusion tests, shows the status line, and loads the stored
/// history behind the new call.
CallDecision updateHistory(Console& console, Host& host, const Config& config,
                           const CallerRecord& caller, CallerHistory& history);

/// Why a call is left out, if it is: Excluded when the caller's name
/// (without trailing blanks) stands anywhere in `excludeText`, Bypassed when
/// " security " stands in `bypassList` (both exact), else Logged.
CallDecision exclusionOf(const CallerRecord& record, std::string_view excludeText,
                         std::string_view bypassList);

/// True when exclusionOf leaves the call out.
bool checkExclusions(const CallerRecord& record, std::string_view excludeText,
                     std::string_view bypassList);

/// Reads the save file into slots 1 to 299 of `history` (header skipped,
/// lines under 15 characters dropped). True when one of the nine newest
/// stored calls is the call of `newLine` (sameHistoryCall).
bool loadHistory(Host& host, const std::string& saveFilePath, const std::string& newLine,
                 CallerHistory& history);

/// The calls the save file holds, newest first, in slots 0 to 299, read as
/// loadHistory reads them: what the outputs list once the call is recorded.
CallerHistory recordedHistory(Host& host, const std::string& saveFilePath);

}  // namespace kestrel
