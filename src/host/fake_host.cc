#include "host/fake_host.h"

#include <poll.h>

#include <algorithm>

#include <ctime>

#include "host/clock.h"

namespace kestrel {

FakeHost::FakeHost(std::string workingDirectory) : workingDirectory_(std::move(workingDirectory)) {
  env_["TERM"] = "xterm";
  setLocalTime(2026, 1, 1, 12, 0, 0);
}

std::int64_t FakeHost::wallClockNs() {
  return wallStartNs_ + nowMs_ * 1000000;
}

void FakeHost::setLocalTime(int year, int month, int day, int hour, int minute, int second,
                            int tenth) {
  const std::int64_t seconds = secondsAtLocal(
      {.year = year, .month = month, .day = day, .hour = hour, .minute = minute, .second = second});
  wallStartNs_ = seconds * 1000000000 + tenth * 100000000LL - nowMs_ * 1000000;
}

void FakeHost::sleepUntil(std::int64_t deadline) {
  if (deadline > nowMs_) nowMs_ = deadline;
  if (onSleep) onSleep(nowMs_);
}

void FakeHost::sleepUntilWoken(std::int64_t deadline, int wakeFd) {
  // News already waiting wakes at once, without the clock moving.
  pollfd p{wakeFd, POLLIN, 0};
  if (wakeFd >= 0 && poll(&p, 1, 0) > 0) return;
  if (!keys_.empty() && keys_.front().first > nowMs_ && keys_.front().first < deadline)
    deadline = keys_.front().first;
  sleepUntil(deadline);
}

std::optional<std::string> FakeHost::takeKey() {
  if (keys_.empty() || keys_.front().first > nowMs_) return std::nullopt;
  std::string key = keys_.front().second;
  keys_.pop_front();
  return key;
}

std::optional<std::string> FakeHost::environment(const std::string& name) {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void FakeHost::addKey(std::string key, std::int64_t atMs) {
  keys_.emplace_back(atMs, std::move(key));
}

void FakeHost::failNext(std::optional<FileOp> op, int err, int count) {
  failOp_ = op;
  failAll_ = !op.has_value();
  failErr_ = err;
  failCount_ = count;
}

void FakeHost::failCall(long index, int err) {
  failIndex_ = index;
  failIndexErr_ = err;
}

long FakeHost::opensOf(std::string_view ending) const {
  return std::count_if(opened_.begin(), opened_.end(),
                       [&](const std::string& path) { return path.ends_with(ending); });
}

long FakeHost::looksAt(std::string_view ending) const {
  return std::count_if(looked_.begin(), looked_.end(),
                       [&](const std::string& path) { return path.ends_with(ending); });
}

int FakeHost::faultFor(FileOp op, const std::string& hostPath) {
  ++fileCalls_;
  callLog_.push_back(op);
  if (op == FileOp::List) listed_.push_back(hostPath);
  if (op == FileOp::Open) opened_.push_back(hostPath);
  if (op == FileOp::Stat) looked_.push_back(hostPath);
  if (failIndex_ == fileCalls_) return failIndexErr_;
  if (failCount_ > 0 && (failAll_ || failOp_ == op)) {
    --failCount_;
    return failErr_;
  }
  return 0;
}

}  // namespace kestrel
