// The watcher: runs KESTREL for every request a DOS node leaves, one run
// per node at a time, and removes the request once its run has ended.
#pragma once

#include "watch/watch_options.h"

namespace kestrel {

/// Watches until stopped (or, with --once or --node, until nothing is left
/// to do). The exit status: 0; 1 with --node when a run ended other than
/// status 0; 2 when it could not start.
int runWatcher(const WatchOptions& options);

}  // namespace kestrel
