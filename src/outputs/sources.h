// What the outputs read besides the history: the run's moment, the call
// log's newest calls and the usage counts of each "/DAYS=" period. Each is
// read at most once per run, and only when an output asks for it; the log
// is read in one pass for everything the entries need from it.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "callers/call_log.h"
#include "callers/callers.h"
#include "config/config.h"
#include "interbbs/received_store.h"
#include "outputs/entries.h"
#include "outputs/last_callers.h"
#include "outputs/last_callers_text.h"
#include "outputs/todays_callers.h"
#include "services/calendar.h"
#include "services/web_text.h"
#include "stats/usage_counts.h"

namespace kestrel {

class Host;

/// How many of the log's newest calls the outputs look in for the
/// history's calls: twice the history, for the calls the history does not
/// hold (a save file put back from a copy, say).
inline constexpr int kLoggedCallsRead = 2 * kHistoryCapacity;

/// The run's date and time.
struct OutputMoment {
  CivilTime today;
  std::string now;  ///< RFC 3339, with the host's offset
};

/// The run's date and time now.
OutputMoment outputMoment(Host& host);

/// The sources of one run's outputs, all built from one history.
class OutputSources {
 public:
  OutputSources(Host& host, const Config& config, const CallerHistory& history,
                std::span<const OutputEntry> entries);

  const CallerHistory& history() const { return history_; }
  /// The run's moment, taken at the first question.
  const OutputMoment& moment();
  /// The log's newest calls, newest first (none without CALLLOG=). A log
  /// that cannot be read raises RunFailure.
  std::span<const LoggedCall> newestCalls();
  /// The history's lines and their calls dated by the log's newest calls,
  /// for every list of the last callers.
  const DatedHistory& datedHistory();
  /// The log's calls of today and yesterday (the run's local dates),
  /// newest first.
  std::span<const LoggedCall> recentCalls();
  /// Today's and yesterday's calls as `settings` lists them (its
  /// "/COUNT=" a day), made once for every output of that count.
  const TodaysCallers& todaysCallers(const OutputSpec& settings);
  /// The usage counts of a period of `days` days that ends today.
  const UsageCounts& counts(int days);
  /// The history's caller lines in the form of `settings` (colour codes,
  /// node column), built once for every bulletin of that form.
  const CallerLines& callerLines(const OutputSpec& settings);
  /// The posts of the InterBBS store beside the save file, newest written
  /// first (none when there is no store). A store that cannot be read
  /// raises RunFailure.
  std::span<const ReceivedCall> interbbsCalls();
  /// When the InterBBS list last changed: its newest call, on this
  /// board's clock (the run's moment when it lists none).
  const std::string& interbbsUpdated();
  /// How many lines of the call log the read passed over as no call (a
  /// line torn by a crash, one written by hand), among those it read.
  int logLinesSkipped() const { return logSkipped_; }

 private:
  void readLog();
  void readLogAgain();

  Host& host_;
  const Config& config_;
  const CallerHistory& history_;
  std::vector<int> periods_;  ///< every "/DAYS=" of a "/STATS" entry
  bool wantsRecent_ = false;  ///< a "/TODAY" entry reads today's and yesterday's calls
  std::optional<OutputMoment> moment_;
  bool logRead_ = false;
  int logSkipped_ = 0;
  std::vector<LoggedCall> newest_;
  std::vector<LoggedCall> recent_;
  std::map<int, UsageCounts> counts_;
  std::map<int, CallerLines> lines_;
  std::optional<DatedHistory> dated_;
  std::map<int, TodaysCallers> days_;
  std::optional<ReceivedStore> interbbs_;
  std::optional<std::string> interbbsUpdated_;
};

}  // namespace kestrel
