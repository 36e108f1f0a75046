// The full dates of the history's calls. A history line keeps month and
// day only; the call log keeps the year, and where it has no word on a
// call the year is worked out from the newer calls.
#pragma once

#include <span>
#include <vector>

#include "callers/call_log.h"
#include "callers/stored_call.h"
#include "services/calendar.h"

namespace kestrel {

/// A call of the history with its full date, as the outputs list it.
struct DatedCall {
  /// The call: its texts in Unicode, its date with the year, its time and
  /// `when` (RFC 3339, with the host's offset then) when it has a time.
  LoggedCall call;
  bool yearInferred = false;  ///< the year was worked out, not read in the log
  bool baudKnown = false;     ///< `call.baud` is the stored rate, read in the log
};

/// Dates the calls of the history (newest first). A call that `logged`
/// (the log's newest calls, newest first) holds takes the log's date; the
/// calls are matched in order, by the rule of the same call. Every other
/// call takes the year of the next newer call (of `today` for the newest),
/// one year earlier when its month and day come later in the year than
/// that call's: walking back, a year goes by each time month and day go up.
std::vector<DatedCall> datedCalls(std::span<const StoredCall> calls, const CivilTime& today,
                                  std::span<const LoggedCall> logged);

}  // namespace kestrel
