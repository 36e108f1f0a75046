// The history of recent calls: exclusions, duplicates and the save file.
#pragma once

namespace kestrel {

struct Run;

/// Decides whether the call is logged and loads the stored history behind
/// it; sets run.callExcluded for an excluded or duplicate call.
void updateHistory(Run& run);

}  // namespace kestrel
