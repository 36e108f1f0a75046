#include "host/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace kestrel {

namespace {

// Where the files a child is given are moved first: above what the file
// actions set (0 to 3), so that no dup2 finds its own descriptor.
constexpr int kAboveChildDescriptors = 10;

// Called by number: the C library's own declarations are not in every
// version's headers, and the calls fail with ENOSYS on a kernel without them.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

bool signalThroughPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  return syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
#else
  (void)pidfd;
  (void)signal;
  return false;
#endif
}

Descriptor movedHigh(int fd) {
  if (fd < 0) return Descriptor();
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, kAboveChildDescriptors);
  close(fd);
  return Descriptor(high);
}

}  // namespace

Descriptor anonymousFile(const char* what) {
  int fd = memfd_create(what, MFD_CLOEXEC);
  if (fd < 0) fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    char name[] = "/tmp/kestrel-watch.XXXXXX";
    fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0) unlink(name);
  }
  return movedHigh(fd);
}

StartedChild startChild(const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& extra, int output,
                        int report) {
  StartedChild child;
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [key, value] : extra)
      if (entry.size() > key.size() && entry.starts_with(key) && entry[key.size()] == '=')
        replaced = true;
    if (!replaced) environment.emplace_back(entry);
  }
  for (const auto& [key, value] : extra) environment.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, output, 2);
  posix_spawn_file_actions_adddup2(&actions, report, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGPIPE}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int error =
      posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    child.pid = -1;
    child.error = error;
    return child;
  }
  child.pidfd = movedHigh(openPidfd(child.pid));
  return child;
}

void signalChild(const StartedChild& child, int signal) {
  if (child.pid <= 0) return;
  if (child.pidfd.valid() && signalThroughPidfd(child.pidfd.get(), signal)) return;
  kill(child.pid, signal);
}

int reapChild(const StartedChild& child) {
  if (child.pid <= 0) return -1;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(child.pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != child.pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace kestrel
