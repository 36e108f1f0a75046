// The call log and the save file hold the same calls. A run writes the
// log first and the save file after it: a run killed between the two
// leaves its call in the log only, and the next run of any node, under the
// lock, puts it into the save file in its place. A call the log could not
// take waits in the backlog (log_backlog.h) until a run can append it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "callers/call_log.h"

namespace kestrel {

class Host;

/// How many of the log's newest calls are compared with the save file,
/// besides the backlog's: the save file's calls and as many again.
inline constexpr int kAgreementWindow = 600;

/// The new call of a run that logs one: its history line and its entry.
struct NewCall {
  std::string line;
  LoggedCall logged;
};

/// What the two lack of each other.
struct LogAgreement {
  /// The stored calls, newest first, with the logged calls they lacked put
  /// in the places the log's order gives them.
  std::vector<std::string> stored;
  /// How many calls were put in.
  int putInSaveFile = 0;
  /// The lines to append to the log, oldest first: the backlog's calls the
  /// log lacks, then the new call's unless the log holds it: one append.
  std::string toLog;
};

/// Compares the newest calls of the log at `callLogPath` with the save
/// file's calls `stored` (newest first). A logged call that the save file
/// lacks and that is newer, in the log's order, than the oldest call both
/// hold goes into `stored` after the newer call next to it in the log; the
/// new call never does (the run puts it first). Each call of `backlog` and
/// the new call go into `toLog` unless the log holds them already. Read
/// failures raise RunFailure.
LogAgreement agreeWithLog(Host& host, const std::string& callLogPath,
                          std::span<const std::string> stored, std::span<const LoggedCall> backlog,
                          const std::optional<NewCall>& newCall);

}  // namespace kestrel
