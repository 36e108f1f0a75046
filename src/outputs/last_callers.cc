#include "outputs/last_callers.h"

#include <algorithm>

#include "callers/stored_call.h"
#include "outputs/collapse.h"

namespace kestrel {

LastCallers lastCallers(const OutputSpec& settings, const CallerHistory& history,
                        const CivilTime& today, const std::string& now,
                        std::span<const LoggedCall> logged) {
  LastCallers list;
  list.count = settings.count;
  std::vector<StoredCall> stored;
  std::vector<bool> holdsCall;
  for (std::size_t slot = 0; slot < history.size() && !history[slot].empty(); ++slot) {
    std::optional<StoredCall> call = readStoredCall(history[slot]);
    list.lines.push_back({history[slot], std::nullopt});
    holdsCall.push_back(call.has_value());
    if (call) stored.push_back(std::move(*call));
  }
  std::vector<DatedCall> dated = datedCalls(stored, today, logged);
  const std::vector<bool> shown = settings.collapseMinutes > 0
                                      ? callsShown(dated, settings.collapseMinutes)
                                      : std::vector<bool>(dated.size(), true);
  // The dated calls go back to their lines, in order; a call left out by
  // the collapse takes its line with it.
  std::vector<ListedLine> kept;
  std::size_t next = 0;
  for (std::size_t at = 0; at < list.lines.size(); ++at) {
    ListedLine& l = list.lines[at];
    if (!holdsCall[at]) {
      kept.push_back(std::move(l));
      continue;
    }
    const std::size_t i = next++;
    if (!shown[i]) continue;
    l.call = std::move(dated[i]);
    kept.push_back(std::move(l));
  }
  kept.resize(std::min(kept.size(), static_cast<std::size_t>(std::max(0, settings.count))));
  list.lines = std::move(kept);
  list.updated = now;
  for (const ListedLine& l : list.lines) {
    if (l.call && l.call->call.when) {
      list.updated = *l.call->call.when;
      break;
    }
  }
  return list;
}

}  // namespace kestrel
