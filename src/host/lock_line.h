// The line a run writes into its lock file: who holds the lock, told so
// that any node, on this machine or another, can judge whether that holder
// is still at work.
//
//   KESTREL lock of process 4242 on bbsbox; start 81234; boot <boot id>;
//   pidns 4026531836; dev 2049; token 5f0c9a1e7d3b2604; lease 10
//
// (one line, ended by CR LF). The host name is for people: cloned
// machines share it. The machine is its boot id (a new one at every boot);
// the process is its number in its PID namespace and its start time in
// clock ticks since that boot, so a number reused after the run ended is
// another process. `dev` is the lock's file system as the holder sees it:
// a node of the same boot that sees the file on the same device shares
// the holder's fcntl locks. The token is random, so two holders' lines
// never compare equal. The lease is how long, in seconds, the holder's
// heartbeat (the file's time, refreshed every second) may stay still
// before any node may take the lock over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// What a lock line says.
struct LockLine {
  long pid = 0;
  std::string machine;  ///< host name
  std::uint64_t start = 0;
  std::string boot;
  std::uint64_t pidNamespace = 0;
  std::uint64_t device = 0;
  std::string token;
  int leaseSeconds = 0;
};

/// The longest line a lock file is read for.
inline constexpr std::size_t kLockLineMost = 512;

/// The text of `line`, ended by CR LF.
std::string lockLineText(const LockLine& line);

/// The line in `text` (a lock file's bytes), or nothing when they are no
/// complete line of this form: an empty lock (a DOS node), the shorter
/// line of an earlier version, or anything else.
std::optional<LockLine> readLockLine(std::string_view text);

/// This process, as its lock line names it (the device left 0).
LockLine ownLockLine(int leaseSeconds);

/// This machine and PID namespace.
struct ThisSystem {
  std::string boot;                ///< "" when the system tells none
  std::uint64_t pidNamespace = 0;  ///< 0 when the system tells none
  /// /proc numbers processes as this namespace does (a container with the
  /// machine's /proc does not): only then can a process be looked up.
  bool processesVisible = false;
};
const ThisSystem& thisSystem();

/// The start time of process `pid` of this PID namespace, in clock ticks
/// since boot; nothing when no such process exists.
std::optional<std::uint64_t> processStart(long pid);

}  // namespace kestrel
