// The settings of one output file, taken from its entry in the output list.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "stats/usage_counts.h"

namespace kestrel {

/// What an output is.
enum class OutputForm {
  Bulletin,  ///< the text bulletin the board shows its callers
  Html,      ///< "/HTML": a web page of the last callers
  Json,      ///< "/JSON": the last callers as a JSON document
};

/// How one output is written.
struct OutputSpec {
  std::string fileName;
  bool color = false;                      ///< "/COLOR": the board's colour codes
  bool clearScreen = false;                ///< "/CLS": line 1 clears the caller's screen
  bool showNode = false;                   ///< "/SHOWNODE": the node column
  int count = 300;                         ///< "/COUNT=": callers listed, 1 to 300
  OutputForm form = OutputForm::Bulletin;  ///< "/HTML" or "/JSON", the first one written
  /// "/COLLAPSE=": a call followed by a call of the same name within this
  /// many minutes is left out; 0 for none.
  int collapseMinutes = 0;
  bool stats = false;            ///< "/STATS": the usage statistics instead of callers
  bool interbbs = false;         ///< "/INTERBBS": the InterBBS last callers instead
  int days = kDefaultStatsDays;  ///< "/DAYS=": the statistics' period in days
};

/// Every switch of a WRITE= entry, as written after the file name. A new
/// switch is one line here and its meaning in outputSpecFor; --check names
/// the switch a mistyped one probably meant from this table.
inline constexpr std::array<std::string_view, 10> kOutputSwitches = {
    "/COLOR", "/CLS",  "/SHOWNODE", "/COUNT=", "/COLLAPSE=",
    "/HTML",  "/JSON", "/STATS",    "/DAYS=",  "/INTERBBS",
};

/// The most callers any output lists.
inline constexpr int kMaxListed = 300;

/// The settings of output entry `index` (0 is the save file). Switches count
/// only after a blank that follows the file name; a "/COUNT=" or "/DAYS="
/// number beyond the 16-bit range, or a "/COLLAPSE=" number beyond the
/// 32-bit range, raises failure 6. A "/COLLAPSE=" below 1 collapses nothing.
OutputSpec outputSpecFor(std::string_view entry, int index);

}  // namespace kestrel
