// The lock's heartbeat: while a run holds the lock, the lock file's time is
// refreshed every second, so every node sees that its holder is at work.
//
// A small thread does it and nothing else: it sets the time of the open
// lock file (futimens) and sleeps. It holds every signal blocked, so the
// run's own handlers always run on the run's thread; it ends with the
// process, however that ends; a stopped process (SIGSTOP, a share that
// hangs) stops it too, which is what other nodes must see. It is stopped
// and joined before the lock file's handle is closed, so it never touches
// a file that has taken that handle's number.
#pragma once

namespace kestrel {

/// The time between two beats.
inline constexpr int kHeartbeatMs = 1000;

/// Starts refreshing the time of the file open at `fd` every kHeartbeatMs.
/// A heartbeat already running is stopped first. Where no thread can be
/// started the file keeps its time, and the lease decides as for a run
/// that stopped.
void startHeartbeat(int fd);

/// Stops the heartbeat and waits for its thread to end. Does nothing when
/// none runs.
void stopHeartbeat();

/// How many beats the heartbeat has made since it started (for tests).
long heartbeatsMade();

}  // namespace kestrel
