// Calls waiting for the call log. While the log cannot be written (its
// directory is missing, the disk refuses it), each logged call's line waits
// in the backlog beside the save file, in the log's own form; the first run
// that can write the log appends them, in order, once, and removes the
// backlog. A new, empty log (one rotated away) gets nothing but new calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "callers/call_log.h"

namespace kestrel {

class Host;

/// The backlog's file name, in the save file's directory.
inline constexpr std::string_view kBacklogFileName = "KESTREL.LAG";

/// The backlog of the board whose save file is `saveFilePath`.
std::string backlogName(std::string_view saveFilePath);

/// The calls waiting, oldest first; none when there is no backlog. Lines
/// that do not parse (one torn by a crash) are passed over. Read failures
/// raise RunFailure.
std::vector<LoggedCall> readBacklog(Host& host, std::string_view backlog);

/// Puts the call at the end of the backlog (one write, flushed, as the
/// log's own appends). Failures raise RunFailure.
void addToBacklog(Host& host, std::string_view backlog, const LoggedCall& call);

}  // namespace kestrel
