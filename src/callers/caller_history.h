// The history of recent calls: exclusions, duplicates and the save file.
#pragma once

#include <string>
#include <string_view>

#include "callers/callers.h"

namespace kestrel {

struct Run;

/// Decides whether the call is logged and loads the stored history behind
/// it; sets run.callExcluded for an excluded or duplicate call.
void updateHistory(Run& run);

/// True when the caller's name (without trailing blanks) stands anywhere in
/// `excludeText`, or " security " stands in `bypassList`. Both exact.
bool checkExclusions(const CallerRecord& record, std::string_view excludeText,
                     std::string_view bypassList);

/// Reads the save file into slots 1 to 299 of run.history (header skipped,
/// lines under 15 characters dropped). True when one of the nine newest
/// stored calls has the same date, time and node as `newLine`.
bool loadHistory(Run& run, const std::string& saveFilePath, const std::string& newLine);

}  // namespace kestrel
