// The settings of one output file, taken from its entry in the output list.
#pragma once

#include <string>
#include <string_view>

#include "stats/usage_counts.h"

namespace kestrel {

/// How one output is written.
struct OutputSpec {
  std::string fileName;
  bool color = false;            ///< "/COLOR": the board's colour codes
  bool clearScreen = false;      ///< "/CLS": line 1 clears the caller's screen
  bool showNode = false;         ///< "/SHOWNODE": the node column
  int count = 300;               ///< "/COUNT=": callers listed, 1 to 300
  bool stats = false;            ///< "/STATS": the usage statistics instead of callers
  int days = kDefaultStatsDays;  ///< "/DAYS=": the statistics' period in days
};

/// The most callers any output lists.
inline constexpr int kMaxListed = 300;

/// The settings of output entry `index` (0 is the save file). Switches count
/// only after a blank that follows the file name; a "/COUNT=" or "/DAYS="
/// number beyond the 16-bit range raises failure 6.
OutputSpec outputSpecFor(std::string_view entry, int index);

}  // namespace kestrel
