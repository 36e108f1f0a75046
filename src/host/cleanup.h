// Files that must not outlive an interrupted run: the temporary file being
// written and this run's lock file. A signal handler removes them.
#pragma once

#include <string>

namespace kestrel {

/// Names the temporary file being written ("" when there is none).
void guardTemporary(const std::string& hostPath);
/// Names the lock file this run created ("" once it is gone).
void guardLock(const std::string& hostPath);
/// Removes the guarded files. Async-signal-safe.
void removeGuardedFiles();

}  // namespace kestrel
