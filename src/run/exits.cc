#include "run/exits.h"

#include "console/console.h"
#include "errors/failure_report.h"
#include "host/host.h"
#include "run/ending_report.h"
#include "run/node_lock.h"
#include "run/run_metrics.h"
#include "services/dos_services.h"

namespace kestrel {

int exitStatus(Ending ending) {
  return static_cast<int>(ending);
}

void ConfigurationErrorExit(Run& run, std::string_view message) {
  Console& console = run.console;
  console.clearBand(kWorkTop, kWorkBottom);
  console.moveTo(kErrorRow, 6);
  console.setColour(31, 0);
  console.write("ERROR!  ");
  console.setColour(15, 0);
  console.write(message);
  console.lineEnd();
  FinishRun(run, Ending::ConfigurationError);
}

namespace {

/// Removes the lock file this run created, while the name still holds it.
void releaseOwnLock(Run& run) {
  if (!run.lockCreated) return;
  run.host.fileState().beforeReplace = nullptr;
  // Only while the name still holds this run's own file: a run that held
  // the lock so long that another node broke it as stale leaves that
  // node's lock alone.
  releaseNodeLock(run.host, run.lockFile);
  run.lockCreated = false;
}

/// A failure ending gives the lock back too. Every output is either its old
/// bytes or its complete new ones, so a lock left behind would guard nothing
/// and only keep every other node waiting, and losing its call, until it is
/// stale. A lock that cannot be removed stays, as it always did.
void releaseOwnLockAfterFailure(Run& run) {
  try {
    releaseOwnLock(run);
  } catch (...) {
  }
}

}  // namespace

void ServiceFailureExit(Run& run, int eCode) {
  showServiceFailure(run.console, eCode);
  run.failureNumber = eCode;
  recordRunMetrics(run, Ending::ServiceFailure);
  releaseOwnLockAfterFailure(run);
  EndProgram(run, Ending::ServiceFailure);
}

void RunTimeFailureHandler(Run& run, int errorNumber) {
  // Counted and given back before the report waits its 15 seconds for a key.
  run.failureNumber = errorNumber;
  recordRunMetrics(run, Ending::RunTimeFailure);
  releaseOwnLockAfterFailure(run);
  reportRunTimeFailure(run.console, run.host, errorNumber, run.services.lastECode());
  EndProgram(run, Ending::RunTimeFailure);
}

void LockLostExit(Run& run) {
  run.host.fileState().beforeReplace = nullptr;
  abandonLockFile(run.lockFile);
  run.lockCreated = false;
  showLockNotObtained(run.console);
  run.console.showCentredAt(kErrorRow,
                            "Another node took the lock over while this run was held up.");
  run.console.showCentredAt(kErrorRow + 1, "Nothing more was written: run this node again.");
  logNotice(run.host, "LOCK TAKEN OVER BY ANOTHER NODE", "nothing more was written");
  EndProgram(run, Ending::LockNotObtained);
}

void FinishRun(Run& run, Ending ending) {
  // Counted while the run still holds the lock, when it holds it.
  recordRunMetrics(run, ending);
  releaseOwnLock(run);
  EndProgram(run, ending);
}

void EndProgram(Run& run, Ending ending) {
  recordRunMetrics(run, ending);
  run.ending = ending;
  // Whoever started the run (the watcher) learns how it ended and for whom,
  // without running anything again.
  run.host.reportEnding(endingReport(run));
  run.console.moveTo(kFinalRow, 79);
  run.console.setAttributes(7, 0);
  run.console.lineEnd();
  throw ProgramEnded{};
}

}  // namespace kestrel
