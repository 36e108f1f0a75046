// kestrel --rebuild: every output written again from the stored calls.
#pragma once

namespace kestrel {

struct Run;

/// After the configuration: takes the lock as a run does (with the same
/// waiting display), builds every output from the save file and the call
/// log, rewrites those whose bytes differ, lists them, and ends. A save
/// file that does not exist is nothing to rebuild from: the run ends with
/// no valid data, every output left as it is.
[[noreturn]] void rebuildPhases(Run& run);

/// Rewrites the outputs that differ from what `run`'s stored calls give,
/// lists them in the run's report, and counts them.
void rebuildOutputs(Run& run);

}  // namespace kestrel
