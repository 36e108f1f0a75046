#include "run/exits.h"

#include "console/console.h"
#include "errors/failure_report.h"
#include "host/cleanup.h"
#include "host/files.h"
#include "run/node_lock.h"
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

void ServiceFailureExit(Run& run, int eCode) {
  showServiceFailure(run.console, eCode);
  EndProgram(run, Ending::ServiceFailure);
}

void RunTimeFailureHandler(Run& run, int errorNumber) {
  reportRunTimeFailure(run.console, run.host, errorNumber, run.services.lastECode());
  EndProgram(run, Ending::RunTimeFailure);
}

void FinishRun(Run& run, Ending ending) {
  if (run.lockCreated) {
    // A search that fails counts 0 as well, and a lock left behind keeps
    // every other node waiting until it goes stale: look once more.
    const bool present =
        EntryExists(run.host, kLockFilePath) || EntryExists(run.host, kLockFilePath);
    {
      // Removed and unguarded as one step: a signal in between must not
      // remove a lock that another node has made since.
      SignalsHeld held;
      if (present) removeFile(run.host, kLockFilePath);
      guardLock("");
    }
    run.lockCreated = false;
  }
  EndProgram(run, ending);
}

void EndProgram(Run& run, Ending ending) {
  run.ending = ending;
  run.console.moveTo(kFinalRow, 79);
  run.console.setAttributes(7, 0);
  run.console.lineEnd();
  throw ProgramEnded{};
}

}  // namespace kestrel
