// The multi-node lock: one run at a time works on the shared files.
#pragma once

namespace kestrel {

struct Run;

/// Returns once this run holds the lock file (created, LockCreated set);
/// when the lock is not obtained it shows the cancel message and ends the run.
void takeNodeLock(Run& run);

}  // namespace kestrel
