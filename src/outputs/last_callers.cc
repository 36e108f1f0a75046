#include "outputs/last_callers.h"

#include <algorithm>

#include "callers/stored_call.h"
#include "outputs/collapse.h"

namespace kestrel {

DatedHistory datedHistory(const CallerHistory& history, const CivilTime& today,
                          std::span<const LoggedCall> logged) {
  DatedHistory dated;
  std::vector<StoredCall> stored;
  for (std::size_t slot = 0; slot < history.size() && !history[slot].empty(); ++slot) {
    std::optional<StoredCall> call = readStoredCall(history[slot]);
    dated.lines.push_back(history[slot]);
    dated.holdsCall.push_back(call.has_value());
    if (call) stored.push_back(std::move(*call));
  }
  dated.calls = datedCalls(stored, today, logged);
  return dated;
}

LastCallers lastCallers(const OutputSpec& settings, const DatedHistory& dated,
                        const std::string& now) {
  LastCallers list;
  list.count = settings.count;
  const std::vector<bool> shown = settings.collapseMinutes > 0
                                      ? callsShown(dated.calls, settings.collapseMinutes)
                                      : std::vector<bool>(dated.calls.size(), true);
  // The dated calls go back to their lines, in order; a call left out by
  // the collapse takes its line with it.
  const auto most = static_cast<std::size_t>(std::max(0, settings.count));
  std::size_t next = 0;
  for (std::size_t at = 0; at < dated.lines.size() && list.lines.size() < most; ++at) {
    if (!dated.holdsCall[at]) {
      list.lines.push_back({dated.lines[at], std::nullopt});
      continue;
    }
    const std::size_t i = next++;
    if (shown[i]) list.lines.push_back({dated.lines[at], dated.calls[i]});
  }
  list.updated = now;
  for (const ListedLine& l : list.lines) {
    if (l.call && l.call->call.when) {
      list.updated = *l.call->call.when;
      break;
    }
  }
  return list;
}

LastCallers lastCallers(const OutputSpec& settings, const CallerHistory& history,
                        const CivilTime& today, const std::string& now,
                        std::span<const LoggedCall> logged) {
  return lastCallers(settings, datedHistory(history, today, logged), now);
}

}  // namespace kestrel
