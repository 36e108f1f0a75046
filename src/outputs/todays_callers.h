// Today's and yesterday's callers ("/TODAY"), from the call log: the calls
// of each calendar day of the host's local time, newest first, as a
// bulletin, a page and a document. A day is a date, not 24 hours: the day
// a clock change shortens or lengthens is still one day.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "callers/call_log.h"
#include "outputs/output_spec.h"
#include "services/calendar.h"

namespace kestrel {

/// The versioned name of the document's layout; the schema that describes
/// it ships as schema/todays-callers.schema.json.
inline constexpr std::string_view kTodaysCallersSchema = "kestrel-todays-callers/1";

/// The class of the <html> element of the page.
inline constexpr std::string_view kTodaysCallersPage = "kestrel-todays-callers";

/// The two days' calls one output shows.
struct TodaysCallers {
  CivilTime today, yesterday;      ///< dates only
  std::vector<LoggedCall> todays;  ///< newest first, at most "/COUNT=" a day
  std::vector<LoggedCall> yesterdays;
  /// The time of the newest call listed that has one, or the run's time.
  std::string updated;
};

/// The calls of `recent` (the log's newest calls, newest first) dated
/// `today` and the day before it.
TodaysCallers todaysCallers(const OutputSpec& settings, const CivilTime& today,
                            const std::string& now, std::span<const LoggedCall> recent);

/// As a bulletin: the box with the BBS name, then each day's title, the
/// column header and its calls in the columns of the last callers'
/// bulletin ("/COLOR", "/CLS", "/SHOWNODE" as there), and "<EOF>".
std::string todaysCallersText(const OutputSpec& settings, std::string_view bbsName,
                              const TodaysCallers& days);

/// As a web page of the board: a table for each day, as the last callers'
/// page draws it.
std::string todaysCallersPage(const OutputSpec& settings, std::string_view bbsName,
                              const TodaysCallers& days);

/// As a JSON document: schema, bbs, updated, the two dates and each day's
/// calls as the call log writes them.
std::string todaysCallersDocument(std::string_view bbsName, const TodaysCallers& days);

}  // namespace kestrel
