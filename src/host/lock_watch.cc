#include "host/lock_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/file_system.h"
#include "host/host.h"

namespace kestrel {

LockWatch::~LockWatch() {
  if (fd >= 0) close(fd);
}

void watchLock(Host& host, std::string_view dosName, LockWatch& watch) {
  if (watch.fd >= 0) return;
  const ResolvedName r = resolveDosName(host, dosName);
  if (r.err || r.hostDir.empty()) return;
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  if (inotify_add_watch(fd, r.hostDir.c_str(),
                        IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                            IN_ONLYDIR) < 0) {
    close(fd);
    return;
  }
  watch.fd = fd;
  watch.seesAll = !fileSystemOf(r.hostDir).shared;
}

LockNews lockNewsRead(LockWatch& watch, std::string_view dosName) {
  if (watch.fd < 0) return LockNews::None;
  const std::string wanted =
      upperCased(std::string(dosName.substr(dosName.find_last_of("\\/:") + 1)));
  LockNews news = LockNews::None;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = read(watch.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      const std::string name = event->len ? std::string(event->name) : std::string();
      // The directory itself gone or moved, or the queue overflowed: news
      // of every name.
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW | IN_IGNORED)) ||
          upperCased(name) == wanted)
        news = LockNews::Lock;
      else if (news == LockNews::None)
        news = LockNews::Others;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return news;
}

}  // namespace kestrel
