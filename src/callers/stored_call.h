// The fields of a stored history line read back, for the outputs that show
// a call as data rather than as the line itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// One call of the history, its texts as the line holds them.
struct StoredCall {
  int month = 0, day = 0;
  /// Hour (0 to 23) and minute; nothing for a line whose time is "00:00".
  std::optional<int> hour, minute;
  int node = 0;
  std::string rate;      ///< the rate column without its padding ("LOCAL", "2400")
  std::string name;      ///< code page 437, trailing blanks removed
  std::string location;  ///< code page 437, trailing blanks removed

  /// Minutes since midnight, when the time is known.
  std::optional<int> minuteOfDay() const {
    if (!hour) return std::nullopt;
    return *hour * 60 + *minute;
  }
};

/// The fields of a history line; nothing for a line that holds no call in
/// the layout KESTREL writes (a line edited by hand, say), which the web
/// outputs then leave out.
std::optional<StoredCall> readStoredCall(std::string_view line);

}  // namespace kestrel
