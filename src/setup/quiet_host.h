// A host through which the run's own code looks at the board for --check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "host/host.h"

namespace kestrel {

// A host through which the run's own code can look at the board without
// waiting or reading keys: pauses pass on a clock of its own.
class QuietHost : public Host {
 public:
  explicit QuietHost(Host& inner) : inner_(inner) {}
  std::int64_t monotonicMs() override { return nowMs_; }
  std::int64_t wallClockNs() override { return inner_.wallClockNs(); }
  void sleepUntil(std::int64_t deadline) override { nowMs_ = std::max(nowMs_, deadline); }
  std::optional<std::string> takeKey() override { return std::nullopt; }
  std::optional<std::string> environment(const std::string& name) override {
    if (name == overridden_) return overriddenValue_;
    return inner_.environment(name);
  }
  std::string workingDirectory() override { return inner_.workingDirectory(); }
  unsigned chance(unsigned bound) override { return inner_.chance(bound); }
  int faultFor(FileOp op, const std::string& hostPath) override {
    return inner_.faultFor(op, hostPath);
  }
  /// Looks at the board as if one environment variable held `value`.
  void setEnvironment(std::string name, std::string value) {
    overridden_ = std::move(name);
    overriddenValue_ = std::move(value);
  }

 private:
  Host& inner_;
  std::int64_t nowMs_ = 0;
  std::string overridden_;
  std::string overriddenValue_;
};

}  // namespace kestrel
