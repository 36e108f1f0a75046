// The call a run logs and the history of recent calls.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel {

/// The logged call, every field in its display form.
struct CallerRecord {
  std::string name;      ///< 25 characters
  std::string location;  ///< 25 characters
  std::string security;  ///< 0 to 10 characters
  std::string baud;      ///< 5 characters
  std::string date;      ///< mm/dd/yy
  std::string time;      ///< " h:mmam" or "00:00"
  int node = 0;
  // The record's numbers as stored, for the call log.
  std::uint16_t storedBaud = 0;
  std::uint16_t storedDayCount = 0;
  std::int32_t storedSeconds = 0;
};

/// The history: slot 0 the new call, slots 1 to 299 the stored calls
/// newest first, slot 300 always empty.
inline constexpr int kHistoryCapacity = 300;
using CallerHistory = std::array<std::string, kHistoryCapacity + 1>;

}  // namespace kestrel
