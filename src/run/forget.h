// kestrel --forget NAME: every call of one caller taken out of the save
// file and the call log, then every output rebuilt without them.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

struct Run;

/// The list of renames a forgetting run leaves while it replaces the save
/// file and the call log together, beside the lock file that every node
/// shares.
inline constexpr std::string_view kForgetJournalPath = "C:\\KESTREL.JRN";
std::string forgetJournalName();

/// After the configuration: takes the lock as a run does, takes the calls
/// of run.forgetName out of the save file and the call log (both written
/// whole beside the old ones first, then renamed in one step that the next
/// run completes should this one be killed half-way), rebuilds every
/// output, and lists what it did and what it cannot recall.
[[noreturn]] void forgetPhases(Run& run);

/// Completes what a forgetting run killed half-way left: its renames, the
/// rebuilt outputs. Every run that holds the lock calls it first. A list
/// that is not KESTREL's, or names other files than the save file and the
/// call log, is left alone. Returns whether there was one to complete.
bool completePendingForget(Run& run);

/// Removes what a forgetting run killed while it wrote its list left
/// beside the lock file: its temporary files, once their run is gone.
void sweepJournalTemporaries(Run& run);

}  // namespace kestrel
