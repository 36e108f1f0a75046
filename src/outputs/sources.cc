#include "outputs/sources.h"

#include <algorithm>

#include "host/clock.h"
#include "interbbs/area_reading.h"
#include "services/calendar.h"
#include "stats/call_log_counts.h"

namespace kestrel {

OutputMoment outputMoment(Host& host) {
  OutputMoment moment;
  const LocalTime now = localNow(host);
  moment.today = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  moment.now = localRfc3339Text(moment.today);
  return moment;
}

OutputSources::OutputSources(Host& host, const Config& config, const CallerHistory& history,
                             std::span<const OutputEntry> entries)
    : host_(host), config_(config), history_(history) {
  for (const OutputEntry& entry : entries) {
    if (entry.index >= 1 && entry.parsed && entry.parsed->content == OutputContent::Stats &&
        std::find(periods_.begin(), periods_.end(), entry.parsed->days) == periods_.end())
      periods_.push_back(entry.parsed->days);
    if (entry.index >= 1 && entry.parsed && entry.parsed->content == OutputContent::Today)
      wantsRecent_ = true;
  }
}

std::span<const ReceivedCall> OutputSources::interbbsCalls() {
  if (!interbbs_) interbbs_ = loadStore(host_, storeName(config_.saveFilePath));
  return interbbs_->calls;
}

const std::string& OutputSources::interbbsUpdated() {
  if (interbbsUpdated_) return *interbbsUpdated_;
  const std::span<const ReceivedCall> calls = interbbsCalls();
  if (calls.empty()) return *(interbbsUpdated_ = moment().now);
  std::int64_t newest = calls.front().called;
  for (const ReceivedCall& c : calls) newest = std::max(newest, c.called);
  CivilTime t = calendarTimeAt(newest);
  t.second = 0;
  return *(interbbsUpdated_ = localRfc3339Text(t));
}

const OutputMoment& OutputSources::moment() {
  if (!moment_) moment_ = outputMoment(host_);
  return *moment_;
}

std::span<const LoggedCall> OutputSources::newestCalls() {
  readLog();
  return newest_;
}

const DatedHistory& OutputSources::datedHistory() {
  if (!dated_) dated_ = kestrel::datedHistory(history_, moment().today, newestCalls());
  return *dated_;
}

std::span<const LoggedCall> OutputSources::recentCalls() {
  if (!wantsRecent_) {
    wantsRecent_ = true;
    readLogAgain();
  }
  readLog();
  return recent_;
}

const TodaysCallers& OutputSources::todaysCallers(const OutputSpec& settings) {
  auto at = days_.find(settings.count);
  if (at == days_.end()) {
    const std::span<const LoggedCall> recent = recentCalls();
    at = days_
             .emplace(settings.count,
                      kestrel::todaysCallers(settings, moment().today, moment().now, recent))
             .first;
  }
  return at->second;
}

const UsageCounts& OutputSources::counts(int days) {
  readLog();
  auto at = counts_.find(days);
  if (at == counts_.end()) {
    periods_.push_back(days);
    readLogAgain();
    readLog();
    at = counts_.find(days);
  }
  return at->second;
}

void OutputSources::readLogAgain() {
  // Asked for by an output no entry named: nothing of the log was gathered
  // for it, so the log is read once more, for everything.
  logRead_ = false;
  newest_.clear();
  recent_.clear();
  counts_.clear();
}

void OutputSources::readLog() {
  if (logRead_) return;
  const CivilTime today = moment().today;
  if (config_.callLogPath.empty()) {
    for (const int days : periods_) {
      UsageCounts counts = emptyCounts(today, days);
      counts.readWholeLog = true;
      counts_.emplace(days, counts);
    }
    logRead_ = true;
    return;
  }
  // Today's and yesterday's calls: the log is in order, so after a run of
  // older calls there are no more of them.
  const long yesterday = daysSinceEpoch(today) - 1;
  int olderInARow = wantsRecent_ ? 0 : kOlderCallsToStop;
  std::vector<PeriodCounter> counters;
  for (const int days : periods_) counters.emplace_back(today, days);
  CallLogReader reader(host_, config_.callLogPath, CallLogReader::Order::NewestFirst);
  // One pass from the newest call back, for as long as any of them wants more.
  auto wanting = [&] {
    return newest_.size() < static_cast<std::size_t>(kLoggedCallsRead) ||
           olderInARow < kOlderCallsToStop ||
           std::any_of(counters.begin(), counters.end(),
                       [](const PeriodCounter& c) { return !c.done(); });
  };
  while (wanting()) {
    // Past the newest calls and the recent ones only the counters want
    // more, and they count node, date and time alone.
    const bool whole = newest_.size() < static_cast<std::size_t>(kLoggedCallsRead) ||
                       olderInARow < kOlderCallsToStop;
    std::optional<LoggedCall> call = reader.next(whole ? CallFields::All : CallFields::Counted);
    if (!call) break;
    for (PeriodCounter& counter : counters) counter.take(*call, reader.skipped());
    if (olderInARow < kOlderCallsToStop) {
      const long day = daysSinceEpoch(call->date);
      if (day < yesterday) {
        ++olderInARow;
      } else {
        olderInARow = 0;
        if (day <= yesterday + 1) recent_.push_back(*call);
      }
    }
    if (newest_.size() < static_cast<std::size_t>(kLoggedCallsRead))
      newest_.push_back(std::move(*call));
  }
  for (std::size_t i = 0; i < counters.size(); ++i) {
    counters[i].finish(reader.skipped());
    counts_.emplace(periods_[i], counters[i].counts());
  }
  logSkipped_ = reader.skipped();
  logRead_ = true;
}

const CallerLines& OutputSources::callerLines(const OutputSpec& settings) {
  const int form = (settings.color ? 2 : 0) + (settings.showNode ? 1 : 0);
  auto at = lines_.find(form);
  if (at == lines_.end()) {
    std::vector<std::string_view> lines;
    for (std::size_t slot = 0; slot < history_.size() && !history_[slot].empty(); ++slot)
      lines.push_back(history_[slot]);
    at = lines_.emplace(form, CallerLines(settings, lines)).first;
  }
  return at->second;
}

}  // namespace kestrel
