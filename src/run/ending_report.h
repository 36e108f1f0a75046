// The report a run hands to whoever started it: how it ended, what became
// of the call and whose call it was. One "key=value" a line, in UTF-8:
//
//   ending=handled
//   outcome=already recorded
//   caller=JOHN DOE
//
// The watcher asks for it by naming a descriptor in KESTREL_STATUS_FD (see
// host/status_descriptor.h) and
// logs it, so it never has to run anything again to learn who called.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "callers/caller_history.h"

namespace kestrel {

struct Run;

/// The report of a run as it stands at its ending.
std::string endingReport(const Run& run);

/// The words of a call's outcome in the report: "logged", "excluded",
/// "bypassed", "already recorded".
std::string_view outcomeWord(CallDecision outcome);

/// A report read back: each field as it was written, empty when missing.
struct EndingReport {
  std::string ending;
  std::string outcome;
  std::string caller;
};

/// Reads a report's fields; unknown keys and lines without "=" are skipped.
EndingReport readEndingReport(std::string_view text);

}  // namespace kestrel
