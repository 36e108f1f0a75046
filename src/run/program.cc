#include "run/program.h"

#include <exception>
#include <new>

#include "bulletin/bulletin_writer.h"
#include "callers/caller_history.h"
#include "callers/node_info.h"
#include "config/load_config.h"
#include "console/console.h"
#include "errors/failure_handlers.h"
#include "host/run_failure.h"
#include "run/exits.h"
#include "run/node_lock.h"
#include "run/run_state.h"
#include "run/startup.h"
#include "services/dos_services.h"
#include "services/number_text.h"

namespace kestrel {

void finalMessage(Run& run) {
  pause(run, 2);
  clearBand(run, 22, 23);
  setColour(run, 15, 0);
  std::string message = "Output file";
  message += run.config.outputCount > 1 ? "s are" : " is";
  message += run.callExcluded ? " unchanged - call excluded." : " updated.";
  showCentredAt(run, 23, message);
  FinishRun(run);
}

void mainSequence(Run& run) {
  LoadConfig(run);
  phasesAfterConfig(run);
}

void phasesAfterConfig(Run& run) {
  int version = 0;
  DosVersion(version);
  run.config.sharingAvailable = version > 299;
  takeNodeLock(run);
  const NodeReadOutcome outcome = readNodeInfo(run, run.config.nodeInfoPath, run.nodeNumber,
                                               run.config.sharingAvailable, run.caller);
  setColour(run, 15, 0);
  if (outcome == NodeReadOutcome::NoValidData) {
    showCentredAt(run, 12,
                  "No valid data found in NODEINFO.DAT for Node" + numberText(run.nodeNumber));
    pause(run, 2);
    FinishRun(run);
  }
  showCallerRecord(run, run.caller);
  updateHistory(run);
  if (!run.callExcluded) writeBulletins(run);
  finalMessage(run);
}

void runProgram(Run& run) {
  // A failure inside a failure ending (the lock file cannot be removed while
  // a configuration error ends the run, say) is handled afresh; the depth
  // bound keeps that from going on without end.
  int failure = 0;
  for (int depth = 0; depth < 4; ++depth) {
    try {
      if (depth == 0) {
        startUp(run);
        mainSequence(run);
      } else {
        handleFailure(run, failure);
      }
      return;
    } catch (const ProgramEnded&) {
      return;
    } catch (const RunFailure& f) {
      failure = f.number;
    } catch (const std::bad_alloc&) {
      failure = kFailOutOfMemory;
    } catch (const std::exception&) {
      // A fault of the program itself (a position past the end of a text,
      // say) is still a failure of the run: reported, logged, and the
      // terminal and the files left in order.
      failure = kFailInternal;
    }
    if (depth > 0) run.handler = FailureHandler::RunTime;
  }
  try {
    EndProgram(run);
  } catch (const ProgramEnded&) {
  }
}

}  // namespace kestrel
