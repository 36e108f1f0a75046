// The one seam between KESTREL and the machine it runs on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/name_cache.h"

namespace kestrel {

class Screen;

/// The kinds of file-system call the host layer makes. Fault injection in
/// tests names them, and a failing call reports the errno it was given.
enum class FileOp {
  Stat,
  List,
  Open,
  Read,
  Write,
  Sync,
  Rename,
  Close,
  Remove,
  Create,
  Chmod,
  Lock
};

/// What the file calls settle once in a run and keep.
struct FileCallState {
  /// The name of this run's temporary files, once chosen ("" before).
  std::string temporaryName;
  /// False once the system refused a lock owned by the open file: the
  /// lock file's guard is a process-owned lock from then on.
  bool openFileLocks = true;
  /// Asked just before a finished file is renamed into place (every
  /// output and the save file): it raises, or ends the run, when the run
  /// may no longer write. Empty: nothing to ask.
  std::function<void()> beforeReplace;
};

/// Everything KESTREL needs from the outside world besides the file system
/// calls themselves: clocks, keys, environment, the terminal, and a hook for
/// injecting faults into file operations. The real program uses PosixHost;
/// tests use FakeHost with a virtual clock and scripted keys.
class Host {
 public:
  virtual ~Host() = default;

  /// Milliseconds on a clock that never goes back (for pauses).
  virtual std::int64_t monotonicMs() = 0;
  /// Nanoseconds since the Unix epoch (for the time of day and the date).
  virtual std::int64_t wallClockNs() = 0;
  /// Sleeps until monotonicMs() reaches `deadline`. Keys that arrive
  /// meanwhile are kept for takeKey(). Never spins.
  virtual void sleepUntil(std::int64_t deadline) = 0;
  /// Sleeps as sleepUntil() does, but wakes early when a key arrives or
  /// when `wakeFd` (-1: none) has something to read. Never spins.
  virtual void sleepUntilWoken(std::int64_t deadline, int wakeFd) {
    (void)wakeFd;
    sleepUntil(deadline);
  }
  /// Takes one waiting key without waiting; an escape sequence is one key.
  virtual std::optional<std::string> takeKey() = 0;

  /// The value of an environment variable, or nothing when it is unset.
  virtual std::optional<std::string> environment(const std::string& name) = 0;
  /// The host directory the program was started in (absolute).
  virtual std::string workingDirectory() = 0;

  /// A number from 0 to `bound` - 1, drawn at random (for chores that are
  /// done now and then rather than every run).
  virtual unsigned chance(unsigned bound) = 0;
  /// 64 bits from the system's source of secrets (for keys that must not
  /// be guessed).
  virtual std::uint64_t secretBits();

  /// Asked before every file-system call: an errno to fail it with, or 0.
  virtual int faultFor(FileOp op, const std::string& hostPath) {
    (void)op;
    (void)hostPath;
    return 0;
  }

  /// Cells from `firstCol` to `lastCol` of `row` (1-based) have changed.
  virtual void screenChanged(const Screen& screen, int row, int firstCol, int lastCol) {
    (void)screen;
    (void)row;
    (void)firstCol;
    (void)lastCol;
  }
  /// The cursor or the current colours have moved.
  virtual void cursorMoved(const Screen& screen) { (void)screen; }

  /// Hands the run's ending report to whoever started the run, when it
  /// asked for one; nothing otherwise. Never fails the run.
  virtual void reportEnding(std::string_view report) { (void)report; }

  /// What this run has learned of the host's directories.
  NameCache& names() { return names_; }
  /// What this run's file calls have settled. Like names(), it lives as
  /// long as the Host: every run, and every test's FakeHost, starts anew.
  FileCallState& fileState() { return fileState_; }

 private:
  NameCache names_;
  FileCallState fileState_;
};

}  // namespace kestrel
