// Changes in one directory as the kernel reports them (inotify).
#pragma once

#include <string>
#include <vector>

#include "host/descriptor.h"

namespace kestrel {

/// A watch on the directory `dir` holds open: entries made, moved in or
/// out, written, touched or removed, and the directory itself removed or
/// moved. Invalid when inotify cannot be used here.
Descriptor watchDirectory(int dir);

/// What one read of the watch brought.
struct DirectoryEvents {
  std::vector<std::string> names;  ///< entries that changed, as named
  bool directoryGone = false;      ///< the directory was removed or moved
  bool overflowed = false;         ///< events were lost: look at everything
  bool broken = false;             ///< the watch no longer works
};

/// Takes every event waiting on the watch, without waiting.
DirectoryEvents takeDirectoryEvents(int watch);

}  // namespace kestrel
