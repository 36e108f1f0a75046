#include "outputs/collapse.h"

#include <map>
#include <optional>
#include <string>

#include "callers/stored_call.h"

namespace kestrel {

namespace {

std::optional<long> minuteCount(const DatedCall& call) {
  if (!call.call.time) return std::nullopt;
  return daysSinceEpoch(call.call.date) * 24 * 60 + call.call.time->hour * 60 +
         call.call.time->minute;
}

}  // namespace

std::vector<bool> callsShown(std::span<const DatedCall> calls, int minutes) {
  std::vector<bool> shown(calls.size(), true);
  // The time of the newest call seen so far of each name, walking back.
  std::map<std::string, long> newerCall;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::optional<long> at = minuteCount(calls[i]);
    if (!at) continue;
    const auto newer = newerCall.find(calls[i].call.name);
    if (newer != newerCall.end() && newer->second >= *at && newer->second - *at < minutes)
      shown[i] = false;
    newerCall[calls[i].call.name] = *at;
  }
  return shown;
}

}  // namespace kestrel
