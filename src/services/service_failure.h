// The retry rule of the directory and file services: a failed call is tried
// again at once, and the 101st failure in a row ends the run.
#pragma once

namespace kestrel {

/// A service kept failing (or failed where no retry is allowed). The run
/// ends with "ECode error:" and this code.
struct ServiceFailure {
  int eCode;
};

/// Failed service calls allowed in a row; the next one ends the run.
inline constexpr int kServiceRetryLimit = 100;

/// The result codes of one run's service calls: the code of the most recent
/// one (the error log shows it) and the failures in a row.
class ServiceTally {
 public:
  /// The code of the most recent call; 0 when it succeeded.
  int lastECode() const { return lastECode_; }
  int failuresInARow() const { return failuresInARow_; }

  /// The operation being retried succeeded: the count starts again.
  void succeeded() {
    lastECode_ = 0;
    failuresInARow_ = 0;
  }
  /// A call failed with `eCode`; past kServiceRetryLimit in a row this
  /// throws ServiceFailure.
  void failed(int eCode) {
    lastECode_ = eCode;
    if (++failuresInARow_ > kServiceRetryLimit) throw ServiceFailure{eCode};
  }
  /// A call succeeded without ending the retries (the drive query made
  /// before each search along PATH).
  void noted(int eCode) { lastECode_ = eCode; }
  /// A call failed where no retry is allowed.
  [[noreturn]] void failedForGood(int eCode) {
    lastECode_ = eCode;
    throw ServiceFailure{eCode};
  }

 private:
  int lastECode_ = 0;
  int failuresInARow_ = 0;
};

}  // namespace kestrel
