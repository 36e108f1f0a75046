// The settings of one output file, taken from its entry in the output list.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "stats/usage_counts.h"

namespace kestrel {

/// What an output shows.
enum class OutputContent {
  LastCallers,  ///< the newest calls of the history
  Stats,        ///< "/STATS": the usage counted from the call log
  Today,        ///< "/TODAY": today's and yesterday's callers, from the call log
  Interbbs,     ///< "/INTERBBS": the other boards' calls, read from the echo area
};

/// The form an output takes.
enum class OutputForm {
  Bulletin,  ///< the text bulletin the board shows its callers
  Html,      ///< "/HTML": a web page
  Json,      ///< "/JSON": a JSON document
  Atom,      ///< "/ATOM": an Atom feed
};

/// How one output is written.
struct OutputSpec {
  std::string fileName;
  bool color = false;                      ///< "/COLOR": the board's colour codes
  bool clearScreen = false;                ///< "/CLS": line 1 clears the caller's screen
  bool showNode = false;                   ///< "/SHOWNODE": the node column
  int count = 300;                         ///< "/COUNT=": callers listed, 1 to 300
  OutputForm form = OutputForm::Bulletin;  ///< the first form switch written
  /// "/COLLAPSE=": a call followed by a call of the same name within this
  /// many minutes is left out; 0 for none.
  int collapseMinutes = 0;
  OutputContent content = OutputContent::LastCallers;  ///< "/STATS" or the last callers
  int days = kDefaultStatsDays;                        ///< "/DAYS=": the statistics' period in days
};

/// The switches that choose what an output shows and the form it takes.
/// When an entry holds more than one of a kind, the one written first
/// counts, whatever the content.
struct ContentSwitch {
  std::string_view name;
  OutputContent content;
};
inline constexpr std::array<ContentSwitch, 3> kContentSwitches = {{
    {"/STATS", OutputContent::Stats},
    {"/TODAY", OutputContent::Today},
    {"/INTERBBS", OutputContent::Interbbs},
}};
struct FormSwitch {
  std::string_view name;
  OutputForm form;
};
inline constexpr std::array<FormSwitch, 3> kFormSwitches = {{
    {"/HTML", OutputForm::Html},
    {"/JSON", OutputForm::Json},
    {"/ATOM", OutputForm::Atom},
}};

/// Every switch of a WRITE= entry, as written after the file name. A new
/// switch is one line here and its meaning in outputSpecFor; --check names
/// the switch a mistyped one probably meant from this table.
inline constexpr std::array<std::string_view, 12> kOutputSwitches = {
    "/COLOR", "/CLS",  "/SHOWNODE", "/COUNT=", "/COLLAPSE=", "/HTML",
    "/JSON",  "/ATOM", "/STATS",    "/DAYS=",  "/TODAY",     "/INTERBBS",
};

/// The most callers any output lists.
inline constexpr int kMaxListed = 300;
/// The widest "/COLLAPSE=" window: a week, in minutes.
inline constexpr int kMaxCollapseMinutes = 7 * 24 * 60;

/// The settings of output entry `index` (0 is the save file). Switches count
/// only after a blank that follows the file name; a "/COUNT=", "/DAYS=" or
/// "/COLLAPSE=" number beyond the 16-bit range raises failure 6. Within it,
/// a number outside the switch's range gives the switch's default: 300
/// callers, 30 days, and no collapse outside 1 to kMaxCollapseMinutes.
OutputSpec outputSpecFor(std::string_view entry, int index);

}  // namespace kestrel
