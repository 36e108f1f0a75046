// What the screen and the error log show when a run fails: the report of a
// run-time failure, with its entry in KESTREL.ERR, and the service failure
// line. Each report returns; the run decides how it then ends.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

class Console;
class Host;

/// The error log, appended to in the current directory.
inline constexpr std::string_view kErrorLogName = "KESTREL.ERR";

/// Shows the report of run-time failure `errorNumber` on rows 20 to 23,
/// appends an entry to the error log (with `eCode`, the last service result,
/// when it is above 0) and waits up to 15 seconds for a key. Failures 70, 71
/// and 72 get their plain-language notice instead, and no log entry. A log
/// that cannot be written leaves the report on the screen.
void reportRunTimeFailure(Console& console, Host& host, int errorNumber, int eCode);

/// Appends an entry to the error log for a fault the run went on after
/// (the board's metrics could not be written): its time, then
/// " ++ <label>: " and `text`, between the entry's two rules. A log that
/// cannot be written is left as it is.
void logNotice(Host& host, std::string_view label, std::string_view text);

/// Logs a file the run could not write and went on without (the call log,
/// say) with logNotice: " ++ NOT WRITTEN: ", its name and failure
/// `errorNumber`.
void logFileNotWritten(Host& host, std::string_view dosName, int errorNumber);

/// The line on the screen for such a file: its name, that it was not
/// written, and the failure's number.
std::string fileNotWrittenText(std::string_view dosName, int errorNumber);

/// Shows "ECode error:" with the code on row 22.
void showServiceFailure(Console& console, int eCode);

}  // namespace kestrel
