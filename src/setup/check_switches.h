// --check of the switches of a WRITE= entry: what its row and switches make
// of it, in the table's words, and the switches a run ignores or misreads.
#pragma once

#include <string>

namespace kestrel {

class CheckReport;
class Host;
struct OutputSpec;

/// What an entry's row and switches make of it ("a web page (/HTML, ...),
/// node column, 20 callers").
std::string switchesText(const OutputSpec& settings);

/// More than one form switch, or a form its content has no row for: a
/// warning for each switch a run ignores.
void showFormSwitches(CheckReport& report, const std::string& label, const std::string& entry,
                      const OutputSpec& settings);

/// The words after "/" that are no switch of the table: a warning each,
/// with the switch probably meant.
void showUnknownSwitches(CheckReport& report, const std::string& label, const std::string& entry);

/// Switches with no blank before them, which a run takes as part of the
/// name; true when the entry has them.
bool showGluedSwitches(CheckReport& report, Host& host, const std::string& label,
                       const std::string& entry);

}  // namespace kestrel
