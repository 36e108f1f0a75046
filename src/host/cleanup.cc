#include "host/cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace kestrel {

namespace {

// Plain buffers, so the signal handler reads them without allocating.
struct GuardedPath {
  char path[4096];
  volatile std::sig_atomic_t set;
};

GuardedPath temporaryFile{};
GuardedPath lockFile{};

void guard(GuardedPath& slot, const std::string& hostPath) {
  slot.set = 0;
  if (hostPath.empty() || hostPath.size() >= sizeof slot.path) return;
  std::memcpy(slot.path, hostPath.c_str(), hostPath.size() + 1);
  // The handler must never see the flag before the whole name.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.set = 1;
}

}  // namespace

void guardTemporary(const std::string& hostPath) {
  guard(temporaryFile, hostPath);
}
void guardLock(const std::string& hostPath) {
  guard(lockFile, hostPath);
}

void removeGuardedFiles() {
  if (temporaryFile.set) unlink(temporaryFile.path);
  if (lockFile.set) unlink(lockFile.path);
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
