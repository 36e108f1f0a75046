// The multi-node lock: one run at a time works on the shared files.
#pragma once

#include <string_view>

namespace kestrel {

class Console;
class Host;
class ServiceTally;

/// The lock file all nodes share, and the tries a run waits for it.
inline constexpr std::string_view kLockFilePath = "C:\\KESTREL.PUK";
inline constexpr int kLockRetryLimit = 50;
/// A lock whose minute is more than this far from the current one is stale.
inline constexpr int kStaleMinutes = 2;

/// Minutes between two minute values (0-59), counted around the hour: the
/// smaller of the plain difference and 60 minus it.
int minuteDistance(int a, int b);

/// Whether a lock file last changed in minute `lockMinute` is stale in
/// minute `nowMinute`. Hours, seconds and the date are not compared.
bool lockIsStale(int lockMinute, int nowMinute);

/// Waits for or breaks another node's lock and creates this run's lock
/// file. Returns true once this run holds it; when the lock is not obtained
/// (cancelled, or the tries ran out) it shows the cancel message and
/// returns false. A persistent failure to look at the lock file throws
/// ServiceFailure.
bool takeNodeLock(Console& console, Host& host, ServiceTally& services);

}  // namespace kestrel
