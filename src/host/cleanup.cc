#include "host/cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kestrel {

namespace {

// Plain buffers, so the signal handler reads them without allocating.
struct GuardedPath {
  char path[4096];
  std::uint64_t device;
  std::uint64_t inode;  ///< 0: the name alone counts
  volatile std::sig_atomic_t set;
};

GuardedPath temporaryFile{};
GuardedPath lockFile{};

void guard(GuardedPath& slot, const std::string& hostPath, std::uint64_t device = 0,
           std::uint64_t inode = 0) {
  slot.set = 0;
  if (hostPath.empty() || hostPath.size() >= sizeof slot.path) return;
  std::memcpy(slot.path, hostPath.c_str(), hostPath.size() + 1);
  slot.device = device;
  slot.inode = inode;
  slot.set = 1;
}

/// Whether the name still holds the guarded file (stat is async-signal-safe).
bool stillHeld(const GuardedPath& slot) {
  if (slot.inode == 0) return true;
  struct stat st;
  return stat(slot.path, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == slot.device &&
         static_cast<std::uint64_t>(st.st_ino) == slot.inode;
}

}  // namespace

void guardTemporary(const std::string& hostPath) {
  guard(temporaryFile, hostPath);
}
void guardLock(const std::string& hostPath, std::uint64_t device, std::uint64_t inode) {
  guard(lockFile, hostPath, device, inode);
}

void removeGuardedFiles() {
  if (temporaryFile.set) unlink(temporaryFile.path);
  if (lockFile.set && stillHeld(lockFile)) unlink(lockFile.path);
  temporaryFile.set = 0;
  lockFile.set = 0;
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kestrel
