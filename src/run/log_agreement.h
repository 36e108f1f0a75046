// The call log and the save file hold the same calls. A run writes the
// log first and the save file after it; a run killed between the two, or
// one whose log could not be written, leaves a call in one of them only.
// The next run of any node, under the lock, puts each such call into the
// other, once, in its place.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "callers/call_log.h"
#include "services/web_text.h"

namespace kestrel {

class Host;

/// How many of the log's newest calls are compared with the save file: the
/// save file's calls and as many again for calls the save file lacks.
inline constexpr int kAgreementWindow = 600;

/// What the two lack of each other.
struct LogAgreement {
  /// The stored calls, newest first, with the logged calls they lacked put
  /// in the places the log's order gives them.
  std::vector<std::string> stored;
  /// How many calls were put in.
  int putInSaveFile = 0;
  /// The log's lines for the stored calls it lacks, oldest first, then the
  /// new call's when the log lacks it too: one append.
  std::string toLog;
  int putInLog = 0;
};

/// The new call of a run that logs one: its history line and its entry.
struct NewCall {
  std::string line;
  LoggedCall logged;
};

/// Compares the newest calls of the log at `callLogPath` with the save
/// file's calls `stored` (newest first). A logged call that the save file
/// lacks and that is newer, in the log's order, than the oldest call both
/// hold goes into `stored` after the newer call next to it in the log.
/// A stored call that the log lacks and that is newer than the newest call
/// both hold (every stored call, when they hold none in common) is to be
/// appended, its year worked out from the calls newer than it (the new
/// call's date, or `today` without one).
/// The new call is never put into `stored` (the run puts it first) and is
/// appended only when the log lacks it. Read failures raise RunFailure.
LogAgreement agreeWithLog(Host& host, const std::string& callLogPath,
                          std::span<const std::string> stored, const std::optional<NewCall>& newCall,
                          const CivilTime& today);

}  // namespace kestrel
