// Files that must not outlive an interrupted run: the temporary file being
// written and this run's lock file. The signal handler removes them. The
// lock file's life, guard included, is told in host/lock_file.h.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

namespace kestrel {

/// Names the temporary file being written ("" when there is none).
void guardTemporary(const std::string& hostPath);
/// The lock file as this run created it: its device and inode, which
/// nothing changes while the run holds it open.
struct LockIdentity {
  std::uint64_t device = 0, inode = 0;
};
/// Names the lock file this run created ("" once it is gone). The handler
/// removes the name only while it still holds that very file, so a lock
/// another node has made in its place since stays.
void guardLock(const std::string& hostPath, const LockIdentity& identity = {});
/// The file `removed` was deleted: the lock's guard is dropped when it
/// names that file.
void lockRemoved(const LockIdentity& removed);
/// Removes the guarded files. Async-signal-safe.
void removeGuardedFiles();

/// Holds back SIGINT, SIGTERM and SIGHUP for its lifetime, so that making a
/// file and guarding it (or removing it and dropping the guard) is one step
/// to the signal handler. A signal that came meanwhile is handled at the end.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace kestrel
