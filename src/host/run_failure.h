// Run-time failures and their classic failure numbers.
#pragma once

namespace kestrel {

/// A run-time failure on its way to the failure handler in force. It carries
/// the failure number of the classic table (6 overflow, 53 file not found,
/// 61 disk full ...).
struct RunFailure {
  int number;
};

/// Failure numbers that the program raises itself.
inline constexpr int kFailOverflow = 6;
inline constexpr int kFailOutOfMemory = 7;
inline constexpr int kFailInternal = 51;
inline constexpr int kFailPastEnd = 62;
inline constexpr int kFailBadName = 64;
/// A directory, a FIFO or a device where a file must be (EISDIR and its kin).
inline constexpr int kFailPathAccess = 75;

/// Throws RunFailure{number}.
[[noreturn]] void raiseFailure(int number);

}  // namespace kestrel
