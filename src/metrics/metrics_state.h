// The board's metrics as KESTREL keeps them between runs: every counter and
// time in a small state file of its own, so that a counter only ever grows,
// whatever kills, crashes and restarts come between the runs.
//
// The state file, one item a line, "\n" line ends:
//
//   kestrel-metrics-state 1
//   c kestrel_runs_total{ending="handled",status="0"} 12
//   t kestrel_last_call_timestamp_seconds{node="3"} 1798192980
//   l 2049 131075 8812
//
// "c" is a counter (added to), "t" a time in seconds (the newest kept), "l"
// how far the call log of that device and inode has been counted, in bytes.
// A series names its family and labels exactly as the metrics file shows
// them. No series or label ever holds a caller's name, location or address.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

/// How far one call log has been counted.
struct LogMark {
  std::uint64_t device = 0, inode = 0;
  std::int64_t counted = 0;  ///< bytes from its start, up to a line end
};

/// The call logs whose marks the state keeps: the one in use and the few
/// before it (a log rotated by renaming, say).
inline constexpr std::size_t kLogMarksKept = 8;

struct MetricsState {
  std::map<std::string, std::int64_t> counters;
  std::map<std::string, std::int64_t> times;
  std::vector<LogMark> logs;  ///< newest first
};

/// The state file's text.
std::string stateText(const MetricsState& state);

/// The state a state file's text holds, or nothing when it is no state
/// file of this version or any line of it is malformed.
std::optional<MetricsState> parseState(std::string_view text);

/// A series name: the family and its labels, `{a="x",b="y"}` in the order
/// given. Label values here are numbers and fixed words only.
std::string seriesName(std::string_view family,
                       std::initializer_list<std::pair<std::string_view, std::string>> labels);

/// Adds `by` to a counter.
void addTo(MetricsState& state, const std::string& series, std::int64_t by = 1);
/// Keeps `seconds` as the series' time when it is newer than the one kept.
void keepNewest(MetricsState& state, const std::string& series, std::int64_t seconds);

/// The upper bounds of a histogram's buckets, in milliseconds.
using BucketBounds = std::vector<std::int64_t>;

/// Counts one observation of `ms` milliseconds in histogram `family`: each
/// bucket whose bound it does not pass, its count and its sum (kept in
/// milliseconds as the series `family`_sum_ms).
void observe(MetricsState& state, std::string_view family, const BucketBounds& bounds,
             std::int64_t ms);

/// The mark of the call log of `device` and `inode`, made the newest; a log
/// not seen before starts at 0. Marks past kLogMarksKept are dropped.
LogMark& markFor(MetricsState& state, std::uint64_t device, std::uint64_t inode);

}  // namespace kestrel
