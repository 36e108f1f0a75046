#include "stats/call_log_counts.h"

#include "callers/call_log.h"

namespace kestrel {

PeriodCounter::PeriodCounter(const CivilTime& today, int days)
    : counts_(emptyCounts(today, days)), earliest_(daysSinceEpoch(earliestCounted(counts_))) {}

bool PeriodCounter::take(const LoggedCall& call, int skipped) {
  if (done_) return false;
  if (newest_) counts_.newestWhen = call.when;
  newest_ = false;
  if (daysSinceEpoch(call.date) < earliest_) {
    if (++olderInARow_ == kOlderCallsToStop) {
      counts_.skippedLines = skipped;
      done_ = true;
      return false;
    }
  } else {
    olderInARow_ = 0;
  }
  countCall(counts_, call);
  return true;
}

void PeriodCounter::finish(int skipped) {
  if (done_) return;
  counts_.readWholeLog = true;
  counts_.skippedLines = skipped;
  done_ = true;
}

UsageCounts countCallLog(Host& host, std::string_view dosName, const CivilTime& today, int days) {
  PeriodCounter counter(today, days);
  CallLogReader reader(host, dosName, CallLogReader::Order::NewestFirst);
  while (const std::optional<LoggedCall> call = reader.next()) {
    if (!counter.take(*call, reader.skipped())) return counter.counts();
  }
  counter.finish(reader.skipped());
  return counter.counts();
}

}  // namespace kestrel
