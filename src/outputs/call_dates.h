// The full dates of the history's calls. A history line keeps month and
// day only; the call log keeps the year, and where it has no word on a
// call the year is worked out from the newer calls.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "callers/call_log.h"
#include "callers/stored_call.h"
#include "services/web_text.h"

namespace kestrel {

/// A call of the history with its full date.
struct DatedCall {
  StoredCall call;
  CivilTime date;                   ///< year, month and day
  bool yearInferred = false;        ///< the year was worked out, not read in the log
  std::optional<int> baud;          ///< the stored rate, known from the log only
  std::optional<std::string> when;  ///< RFC 3339, with the host's offset then
};

/// Dates the calls of the history (newest first). A call that `logged`
/// (the log's newest calls, newest first) holds takes the log's date; the
/// calls are matched in order, by node, date, time and name. Every other
/// call takes the year of the next newer call (of `today` for the newest),
/// one year earlier when its month and day come later in the year than
/// that call's: walking back, a year goes by each time month and day go up.
std::vector<DatedCall> datedCalls(std::span<const StoredCall> calls, const CivilTime& today,
                                  std::span<const LoggedCall> logged);

}  // namespace kestrel
