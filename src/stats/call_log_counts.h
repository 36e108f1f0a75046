// The usage counts of the board's call log.
#pragma once

#include <string_view>

#include "services/calendar.h"
#include "services/web_text.h"
#include "stats/usage_counts.h"

namespace kestrel {

class Host;

/// After this many calls in a row dated before the first day counted, the
/// rest of the log is older still: the log is appended in order, and a call
/// comes in at most a few minutes before it is logged. The margin keeps a
/// call logged late across midnight, or one from a node whose clock was
/// set wrong, from ending the reading early.
inline constexpr int kOlderCallsToStop = 64;

struct LoggedCall;

/// The counts of one period, taking the log's calls newest first: the
/// reader of the log feeds it until it has had enough.
class PeriodCounter {
 public:
  PeriodCounter(const CivilTime& today, int days);
  /// Counts the next call; false, with the call not counted, once the
  /// calls left are older than any count needs. `skipped` is how many
  /// lines the reader has passed over so far.
  bool take(const LoggedCall& call, int skipped);
  /// The log has no more calls.
  void finish(int skipped);
  bool done() const { return done_; }
  const UsageCounts& counts() const { return counts_; }

 private:
  UsageCounts counts_;
  std::int64_t earliest_;
  int olderInARow_ = 0;
  bool newest_ = true;
  bool done_ = false;
};

/// Counts the calls of the log at `dosName` for a period of `days` days
/// that ends `today`. The log is read from its end back only as far as the
/// first day counted, a piece at a time, so neither the time nor the memory
/// grows with the log's age. A log that does not exist counts no call.
/// Lines that are not calls are skipped and counted. Read failures raise
/// RunFailure.
UsageCounts countCallLog(Host& host, std::string_view dosName, const CivilTime& today, int days);

}  // namespace kestrel
