#include "metrics/metrics_state.h"

#include <algorithm>
#include <charconv>

namespace kestrel {

namespace {

constexpr std::string_view kHeader = "kestrel-metrics-state 1";

/// The next field of `line` up to a blank, and the rest after it.
std::string_view nextField(std::string_view& line) {
  const std::size_t blank = line.find(' ');
  const std::string_view field = line.substr(0, blank);
  line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
  return field;
}

template <typename Number>
bool readNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  return err == std::errc() && end == text.data() + text.size();
}

/// A series name as the state writes it: a family of metric-name
/// characters, then labels without blanks or line ends.
bool plausibleSeries(std::string_view series) {
  if (series.empty() || series.size() > 200) return false;
  for (char c : series)
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') return false;
  const char first = series.front();
  return (first >= 'a' && first <= 'z') || first == '_';
}

}  // namespace

std::string stateText(const MetricsState& state) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [series, value] : state.counters)
    text += "c " + series + " " + std::to_string(value) + "\n";
  for (const auto& [series, value] : state.times)
    text += "t " + series + " " + std::to_string(value) + "\n";
  for (const LogMark& mark : state.logs)
    text += "l " + std::to_string(mark.device) + " " + std::to_string(mark.inode) + " " +
            std::to_string(mark.counted) + "\n";
  return text;
}

std::optional<MetricsState> parseState(std::string_view text) {
  MetricsState state;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // no torn last line
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != kHeader) return std::nullopt;
      first = false;
      continue;
    }
    const std::string_view kind = nextField(line);
    if (kind == "c" || kind == "t") {
      const std::string_view series = nextField(line);
      std::int64_t value = 0;
      if (!plausibleSeries(series) || !readNumber(line, value) || value < 0) return std::nullopt;
      (kind == "c" ? state.counters : state.times)[std::string(series)] = value;
    } else if (kind == "l") {
      LogMark mark;
      if (!readNumber(nextField(line), mark.device) || !readNumber(nextField(line), mark.inode) ||
          !readNumber(line, mark.counted) || mark.counted < 0)
        return std::nullopt;
      state.logs.push_back(mark);
    } else {
      return std::nullopt;
    }
  }
  if (first) return std::nullopt;
  return state;
}

std::string seriesName(std::string_view family,
                       std::initializer_list<std::pair<std::string_view, std::string>> labels) {
  std::string name(family);
  if (labels.size() == 0) return name;
  name += "{";
  bool first = true;
  for (const auto& [label, value] : labels) {
    if (!first) name += ",";
    name += std::string(label) + "=\"" + value + "\"";
    first = false;
  }
  return name + "}";
}

void addTo(MetricsState& state, const std::string& series, std::int64_t by) {
  state.counters[series] += by;
}

void keepNewest(MetricsState& state, const std::string& series, std::int64_t seconds) {
  std::int64_t& kept = state.times[series];
  kept = std::max(kept, seconds);
}

void observe(MetricsState& state, std::string_view family, const BucketBounds& bounds,
             std::int64_t ms) {
  const std::string name(family);
  for (std::int64_t bound : bounds)
    if (ms <= bound) addTo(state, name + "_bucket{le_ms=\"" + std::to_string(bound) + "\"}");
  addTo(state, name + "_count");
  addTo(state, name + "_sum_ms", std::max<std::int64_t>(ms, 0));
}

LogMark& markFor(MetricsState& state, std::uint64_t device, std::uint64_t inode) {
  auto& logs = state.logs;
  auto found = std::find_if(logs.begin(), logs.end(), [&](const LogMark& m) {
    return m.device == device && m.inode == inode;
  });
  LogMark mark = found == logs.end() ? LogMark{device, inode, 0} : *found;
  if (found != logs.end()) logs.erase(found);
  logs.insert(logs.begin(), mark);
  if (logs.size() > kLogMarksKept) logs.resize(kLogMarksKept);
  return logs.front();
}

}  // namespace kestrel
