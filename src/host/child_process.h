// The watcher's one kind of child: a command started with its standard
// output and error going to one file and a report descriptor of its own,
// watched through a pidfd where the kernel has them.
#pragma once

#include <sys/types.h>
#include <string>
#include <utility>
#include <vector>

#include "host/descriptor.h"

namespace kestrel {

/// A file with no name, for what a child writes: it cannot be reached,
/// replaced or linked by anyone else.
Descriptor anonymousFile(const char* what);

struct StartedChild {
  pid_t pid = -1;
  Descriptor pidfd;  ///< readable once the child has ended; invalid without pidfds
  int error = 0;     ///< why it could not be started (the exec's errno)
};

/// Starts `arguments` (the first found along PATH unless it names a path)
/// with standard input from /dev/null, standard output and error into
/// `output`, descriptor 3 as `report`, and `extra` added to the
/// environment (replacing what it names). Signals the watcher holds back
/// are let through in the child.
StartedChild startChild(const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& extra, int output,
                        int report);

/// Sends `signal` to the child, through its pidfd when it has one (so that
/// a process that has taken a reaped child's number is never hit).
void signalChild(const StartedChild& child, int signal);

/// The child's status once it has ended: its exit status, or 128 + the
/// signal that ended it. -1 while it runs.
int reapChild(const StartedChild& child);

}  // namespace kestrel
