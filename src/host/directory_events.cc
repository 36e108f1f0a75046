#include "host/directory_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrel {

Descriptor watchDirectory(int dir) {
  Descriptor watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch.valid()) return watch;
  constexpr std::uint32_t kEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE |
                                    IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR;
  // Through the open descriptor, so that the watch is on the very directory
  // the watcher works in, whatever its name holds now.
  const std::string path = "/proc/self/fd/" + std::to_string(dir);
  if (inotify_add_watch(watch.get(), path.c_str(), kEvents) < 0) watch.reset();
  return watch;
}

DirectoryEvents takeDirectoryEvents(int watch) {
  DirectoryEvents events;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = read(watch, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EAGAIN) events.broken = true;
      return events;
    }
    if (n == 0) {
      events.broken = true;
      return events;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & IN_Q_OVERFLOW) events.overflowed = true;
      if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
        events.directoryGone = true;
      if (event.len > 0) events.names.emplace_back(buffer + at + sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

}  // namespace kestrel
