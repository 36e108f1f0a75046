// The least a watcher can do, to measure kestrel-watch against: one inotify
// watch on the request directory; for each NODEn.REQ moved in, the command
// run for node n (posix_spawn, waited for) and the request removed. No
// lock, no log, no checks.
// Usage: kestrel_watch_floor REQUEST_DIR COMMAND
#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string dir = argv[1];
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    return 2;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t n = read(watch, buffer, sizeof buffer);
    if (n <= 0) return 1;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const std::string name = event.len ? buffer + at + sizeof event : "";
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (name.size() < 9 || name.compare(0, 4, "NODE") != 0 ||
          name.compare(name.size() - 4, 4, ".REQ") != 0)
        continue;
      std::string node = name.substr(4, name.size() - 8);
      char* args[] = {argv[2], node.data(), nullptr};
      pid_t pid;
      if (posix_spawn(&pid, argv[2], nullptr, nullptr, args, environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
      }
      unlink((dir + "/" + name).c_str());
    }
  }
}
