// System calls of a whole process, counted from a trace of it (strace -f
// -y): in all, by call, and by the path each call names, so that a run and
// its floor can be set side by side.
#pragma once

#include <map>
#include <string>

namespace kestrel::bench {

/// What a trace holds. Paths are the board's, relative to its root
/// ("<board>/WC/KESTREL.SAV"); a run's temporary files are "(temporary)"
/// in their directory, and names that differ only in their digits are one
/// entry ("CALLS#.BBS").
struct CallCount {
  long total = 0;
  /// Calls of the threads other than the first (a lock's heartbeat).
  long otherThreads = 0;
  std::map<std::string, long> byCall;
  /// Per path: the calls of each kind (look, open, read, list, write,
  /// change, close, other) naming it.
  std::map<std::string, std::map<std::string, long>> byPath;
  /// Per path: how many different files of the board it stands for.
  std::map<std::string, int> files;
};

/// Counts the trace at `traceFile`, the board's root at `boardRoot`.
CallCount countCalls(const std::string& traceFile, const std::string& boardRoot);

/// Prints a run's count against its floor's: totals, the difference, each
/// call, each path the two treat differently, and what the lock adds.
void printComparison(const CallCount& run, const CallCount& floor);

/// Calls on the lock's own paths (its file, its temporary, /proc) and of
/// the thread that renews it.
long lockCalls(const CallCount& count);

}  // namespace kestrel::bench
