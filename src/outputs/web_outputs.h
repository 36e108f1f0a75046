// The last callers for the web: a self-contained HTML page ("/HTML") and a
// JSON document ("/JSON"), each written in place of a text bulletin.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "callers/call_log.h"
#include "callers/callers.h"
#include "config/config.h"
#include "outputs/call_dates.h"
#include "outputs/output_spec.h"

namespace kestrel {

class Host;

/// What the outputs beyond the plain bulletins take from outside the
/// history: the run's date and time, and the call log's newest calls.
struct OutputContext {
  CivilTime today;
  std::string now;                 ///< RFC 3339, with the host's offset
  std::vector<LoggedCall> logged;  ///< newest first
};

/// How many of the log's newest calls the web outputs look in for the
/// history's calls: twice the history, for the calls the history does not
/// hold (a save file put back from a copy, say).
inline constexpr int kLoggedCallsRead = 2 * kHistoryCapacity;

/// The run's date and time now, without the log's calls.
OutputContext outputMoment(Host& host);

/// The run's date and time now, and the newest calls of the log CALLLOG=
/// names (none without one). Lines of the log that do not parse are passed
/// over; a log that cannot be read raises RunFailure.
OutputContext outputContext(Host& host, const Config& config);

/// The versioned name of the JSON document's layout; the schema that
/// describes it ships as schema/last-callers.schema.json.
inline constexpr std::string_view kLastCallersSchema = "kestrel-last-callers/1";

/// The bytes of an /HTML or /JSON output from the history, "/COLLAPSE="
/// applied. `updated` in them is the time of the newest call listed, so a
/// page changes only when its calls do (the run's time when no call listed
/// has a valid time).
std::string webOutputText(const OutputSpec& settings, std::string_view bbsName,
                          const CallerHistory& history, const OutputContext& context);

/// The start of a web page of the board, up to and with its <main>: the head
/// with the board's name and `title`, the board's colours (the PC palette
/// in CSS custom properties --pc-0 to --pc-15) and `style` after them as
/// the style sheet, and the board's name in its box. `kind`, when given, is
/// the class of the <html> element, which tells one kind of page from
/// another by the page's first bytes.
std::string pageStart(std::string_view bbsName, std::string_view title, std::string_view kind,
                      std::string_view style);

/// The end of a web page of the board: <main> closed, and a footer with
/// the time `updated` (RFC 3339) it was last changed.
std::string pageEnd(const std::string& updated);

/// The HTML5 page of the newest `settings.count` calls: a table with a
/// caption, column headings and one row per call, in the colours of the
/// colour bulletin (the PC palette in CSS custom properties), with no
/// script, no web font and no outside URL. `updated` is when it was made,
/// in RFC 3339.
std::string htmlPage(const OutputSpec& settings, std::string_view bbsName,
                     std::span<const DatedCall> calls, const std::string& updated);

/// The JSON document of the newest `settings.count` calls: schema, bbs,
/// updated, count and calls, newest first, one call to a line.
std::string jsonDocument(const OutputSpec& settings, std::string_view bbsName,
                         std::span<const DatedCall> calls, const std::string& updated);

}  // namespace kestrel
