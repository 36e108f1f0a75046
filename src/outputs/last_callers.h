// The last callers as every form lists them: the history's lines, newest
// first, each call with its fields and its full date and time, repeated
// calls shown once ("/COLLAPSE="), cut to "/COUNT=".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "callers/call_log.h"
#include "callers/callers.h"
#include "outputs/call_dates.h"
#include "outputs/output_spec.h"

namespace kestrel {

/// One line of the list: the history line as the save file holds it, and
/// the call it holds (nothing for a line in no layout KESTREL writes, such
/// as one edited by hand: the bulletins and the page show it as it is, the
/// documents and feeds, which list calls, leave it out).
struct ListedLine {
  std::string_view line;
  std::optional<DatedCall> call;
};

/// The list one output shows.
struct LastCallers {
  int count = kMaxListed;         ///< "/COUNT=", as the title names it
  std::vector<ListedLine> lines;  ///< at most `count`, newest first
  /// The time of the newest listed call with a time (RFC 3339), or the
  /// run's time when no listed call has one: a page changes only when its
  /// calls do.
  std::string updated;
};

/// The history's lines, newest first, and the calls they hold with their
/// full dates: what every output's list is cut from, dated once a run.
struct DatedHistory {
  std::vector<std::string_view> lines;
  std::vector<bool> holdsCall;   ///< for each line, whether it holds a call
  std::vector<DatedCall> calls;  ///< the calls of those lines, in their order
};

/// The history's lines (they must outlive the result) and their calls,
/// dated: years come from `logged`, the log's newest calls, or are worked
/// out back from `today`.
DatedHistory datedHistory(const CallerHistory& history, const CivilTime& today,
                          std::span<const LoggedCall> logged);

/// The list for `settings` from the dated history; `now` is the run's time
/// in RFC 3339.
LastCallers lastCallers(const OutputSpec& settings, const DatedHistory& dated,
                        const std::string& now);

/// The list for `settings` from the history, dated as datedHistory does.
LastCallers lastCallers(const OutputSpec& settings, const CallerHistory& history,
                        const CivilTime& today, const std::string& now,
                        std::span<const LoggedCall> logged);

}  // namespace kestrel
