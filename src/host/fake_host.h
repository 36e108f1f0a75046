// A host for tests: a virtual clock, scripted keys, a set environment, and
// file-system faults on demand. Files are real, in a test's own directory.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace kestrel {

class FakeHost : public Host {
 public:
  /// `workingDirectory` is the directory the program "was started in".
  explicit FakeHost(std::string workingDirectory);

  // The virtual clock starts at monotonic 0 and at `startWall` (a local
  // time set with setLocalTime, or 1 January 2026 12:00:00 local).
  std::int64_t monotonicMs() override { return nowMs_; }
  std::int64_t wallClockNs() override;
  void sleepUntil(std::int64_t deadline) override;
  /// Wakes at `deadline`, or when the next scripted key becomes available
  /// if that is sooner; at once, without the clock moving, when `wakeFd`
  /// has something to read.
  void sleepUntilWoken(std::int64_t deadline, int wakeFd) override;
  std::optional<std::string> takeKey() override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string workingDirectory() override { return workingDirectory_; }
  /// Always `bound` - 1 unless set with setChance: a chore left to chance
  /// is not done unless a test asks for it.
  unsigned chance(unsigned bound) override { return chance_ ? *chance_ % bound : bound - 1; }
  void setChance(unsigned value) { chance_ = value; }
  int faultFor(FileOp op, const std::string& hostPath) override;
  void reportEnding(std::string_view report) override { endingReports_.emplace_back(report); }
  /// Every ending report the run handed over, in order.
  const std::vector<std::string>& endingReports() const { return endingReports_; }

  /// Sets the wall clock to this local date and time (TZ applies).
  void setLocalTime(int year, int month, int day, int hour, int minute, int second, int tenth = 0);
  /// The wall clock time in seconds, as a file's modification time would hold it.
  std::int64_t wallSeconds() { return wallClockNs() / 1000000000; }

  /// A key that becomes available once the virtual clock reaches `atMs`.
  void addKey(std::string key, std::int64_t atMs = 0);
  void setEnv(const std::string& name, std::string value) { env_[name] = std::move(value); }
  void unsetEnv(const std::string& name) { env_.erase(name); }

  /// Fails the next `count` file-system calls of kind `op` (all kinds when
  /// `op` is empty) with `err`.
  void failNext(std::optional<FileOp> op, int err, int count);
  /// Fails only the `index`-th file-system call of the run (counting from 1).
  void failCall(long index, int err);
  /// How many file-system calls have been made.
  long fileCalls() const { return fileCalls_; }
  /// The kinds of every call, in order.
  const std::vector<FileOp>& callLog() const { return callLog_; }
  /// How many times a file whose host path ends with `ending` was opened.
  long opensOf(std::string_view ending) const;
  /// How many times a name whose host path ends with `ending` was looked
  /// at (lstat or stat).
  long looksAt(std::string_view ending) const;
  /// The host directories listed, in order, once for each listing.
  const std::vector<std::string>& listedDirectories() const { return listed_; }

  /// Called after every sleep with the new virtual time.
  std::function<void(std::int64_t nowMs)> onSleep;

  /// The total virtual time slept.
  std::int64_t sleptMs() const { return nowMs_; }

 private:
  std::string workingDirectory_;
  std::vector<std::string> endingReports_;
  std::optional<unsigned> chance_;
  std::int64_t nowMs_ = 0;
  std::int64_t wallStartNs_;
  std::deque<std::pair<std::int64_t, std::string>> keys_;
  std::map<std::string, std::string> env_;
  std::optional<FileOp> failOp_;
  bool failAll_ = false;
  int failErr_ = 0;
  int failCount_ = 0;
  long failIndex_ = 0;
  int failIndexErr_ = 0;
  long fileCalls_ = 0;
  std::vector<FileOp> callLog_;
  std::vector<std::string> listed_;
  std::vector<std::string> opened_;
  std::vector<std::string> looked_;
};

}  // namespace kestrel
