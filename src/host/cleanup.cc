#include "host/cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace kestrel {

namespace {

// Plain buffers, so the signal handler reads them without allocating.
struct GuardedPath {
  char path[4096];
  LockIdentity identity;  ///< inode 0: the name alone counts
  volatile std::sig_atomic_t set;
};

GuardedPath temporaryFile{};
GuardedPath lockFile{};

void guard(GuardedPath& slot, const std::string& hostPath, const LockIdentity& identity = {}) {
  slot.set = 0;
  if (hostPath.empty() || hostPath.size() >= sizeof slot.path) return;
  std::memcpy(slot.path, hostPath.c_str(), hostPath.size() + 1);
  slot.identity = identity;
  // The handler must never see the flag before the whole name.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.set = 1;
}

/// Whether the name still holds the guarded file (stat is async-signal-safe).
bool stillHeld(const GuardedPath& slot) {
  const LockIdentity& id = slot.identity;
  if (id.inode == 0) return true;
  struct stat st;
  // Its device and inode, not its time: a touch or a backup tool may change
  // that. The run holds the file open, so no other file gets its inode.
  return stat(slot.path, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == id.device &&
         static_cast<std::uint64_t>(st.st_ino) == id.inode;
}

}  // namespace

void guardTemporary(const std::string& hostPath) {
  guard(temporaryFile, hostPath);
}
void guardLock(const std::string& hostPath, const LockIdentity& identity) {
  guard(lockFile, hostPath, identity);
}

void lockRemoved(const LockIdentity& removed) {
  const LockIdentity& id = lockFile.identity;
  if (lockFile.set && id.device == removed.device && id.inode == removed.inode) lockFile.set = 0;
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
