// A short exclusive hold on a file of its own, for a read-modify-write of
// a small file that runs outside the board's lock may make at the same time
// (the metrics state). The system lets go of it when the process ends, in
// whatever way, so a run killed while it holds it blocks nobody.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel {

class Host;

class GuardFile {
 public:
  /// Opens (creating it when missing) the file at the host path `hostPath`
  /// and waits up to `waitMs` for the exclusive hold on it. held() tells
  /// whether it came; errorNumber() is the errno when it did not come for
  /// a failure rather than for the time.
  GuardFile(Host& host, const std::string& hostPath, std::int64_t waitMs);
  ~GuardFile();
  GuardFile(const GuardFile&) = delete;
  GuardFile& operator=(const GuardFile&) = delete;

  bool held() const { return held_; }
  int errorNumber() const { return err_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  int err_ = 0;
};

}  // namespace kestrel
