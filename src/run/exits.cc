#include "run/exits.h"

#include "console/console.h"
#include "host/cleanup.h"
#include "host/files.h"
#include "run/run_state.h"
#include "services/dos_services.h"

namespace kestrel {

void ConfigurationErrorExit(Run& run, std::string_view message) {
  clearBand(run, 6, 23);
  run.screen.moveTo(12, 6);
  setColour(run, 31, 0);
  run.screen.write("ERROR!  ");
  setColour(run, 15, 0);
  run.screen.write(message);
  run.screen.lineEnd();
  run.configErrorText.clear();
  FinishRun(run);
}

void FinishRun(Run& run) {
  if (run.lockCreated) {
    int count = 0;
    CountMatches(run.host, run.lockFilePath, count);
    // A search that fails counts 0 as well, and a lock left behind keeps
    // every other node waiting until it goes stale: look once more.
    if (count == 0) CountMatches(run.host, run.lockFilePath, count);
    {
      // Removed and unguarded as one step: a signal in between must not
      // remove a lock that another node has made since.
      SignalsHeld held;
      if (count > 0) removeFile(run.host, run.lockFilePath);
      guardLock("");
    }
    run.lockCreated = false;
  }
  EndProgram(run);
}

void EndProgram(Run& run) {
  if (run.nodeInfoHandle >= 0) {
    int ignored = 0;
    CloseHandle(run.host, run.nodeInfoHandle, ignored);
    run.nodeInfoHandle = -1;
  }
  run.screen.moveTo(23, 79);
  run.screen.setAttributes(7, 0);
  run.screen.lineEnd();
  throw ProgramEnded{};
}

}  // namespace kestrel
