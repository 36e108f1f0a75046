#include "stats/call_log_counts.h"

#include "callers/call_log.h"

namespace kestrel {

UsageCounts countCallLog(Host& host, std::string_view dosName, const CivilTime& today, int days) {
  UsageCounts counts = emptyCounts(today, days);
  const std::int64_t earliest = daysSinceEpoch(earliestCounted(counts));
  CallLogReader reader(host, dosName, CallLogReader::Order::NewestFirst);
  int olderInARow = 0;
  bool newest = true;
  while (const std::optional<LoggedCall> call = reader.next()) {
    if (newest) counts.newestWhen = call->when;
    newest = false;
    if (daysSinceEpoch(call->date) < earliest) {
      if (++olderInARow == kOlderCallsToStop) {
        counts.skippedLines = reader.skipped();
        return counts;
      }
    } else {
      olderInARow = 0;
    }
    CountedCall counted{call->date, -1, -1, call->node};
    if (call->time) counted.hour = call->time->hour, counted.minute = call->time->minute;
    countCall(counts, counted);
  }
  counts.readWholeLog = true;
  counts.skippedLines = reader.skipped();
  return counts;
}

}  // namespace kestrel
