#include "run/program.h"

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "callers/call_log.h"
#include "callers/caller_history.h"
#include "callers/node_info.h"
#include "config/load_config.h"
#include "console/console.h"
#include "errors/failure_report.h"
#include "host/ascii_text.h"
#include "host/host.h"
#include "host/run_failure.h"
#include "outputs/bulletin_writer.h"
#include "run/exits.h"
#include "run/interbbs_phase.h"
#include "run/node_lock.h"
#include "run/run_state.h"
#include "run/startup.h"
#include "services/number_text.h"
#include "services/service_failure.h"

namespace kestrel {

namespace {

/// A failure caught on its way up, waiting to be turned into its ending.
struct CaughtFailure {
  enum class Kind { Configuration, Service, RunTime } kind = Kind::RunTime;
  std::string message;  ///< the configuration error's message
  int code = 0;         ///< the service's ECode, or the run-time failure number
};

[[noreturn]] void endAfter(Run& run, const CaughtFailure& failure) {
  switch (failure.kind) {
    case CaughtFailure::Kind::Configuration:
      ConfigurationErrorExit(run, failure.message);
    case CaughtFailure::Kind::Service:
      ServiceFailureExit(run, failure.code);
    case CaughtFailure::Kind::RunTime:
      break;
  }
  RunTimeFailureHandler(run, failure.code);
}

}  // namespace

void finalMessage(Run& run) {
  run.console.timedPause(2);
  run.console.clearBand(kNoticeRow, kFinalRow);
  run.console.setColour(15, 0);
  std::string message = "Output file";
  message += run.config.outputCount > 1 ? "s are" : " is";
  message += run.callExcluded ? " unchanged - call excluded." : " updated.";
  run.console.showCentredAt(kFinalRow, message);
  FinishRun(run, run.extraFailure ? Ending::ExtraNotWritten : Ending::CallHandled);
}

void configurationPhase(Run& run) {
  run.config = LoadConfig(run.console, run.host, run.services);
  skipOutputsOverInputs(run);
}

std::vector<RunInput> runInputs(const Config& config) {
  return {{"the save file", config.saveFilePath},
          {"NODEINFO.DAT", config.nodeInfoPath},
          {"KESTREL.CFG", config.configName},
          {"the error log", std::string(kErrorLogName)},
          {"the lock file", std::string(kLockFilePath)},
          {"the call log", config.callLogPath}};
}

void skipOutputsOverInputs(Run& run) {
  // A bulletin written over one of these would destroy the board's data
  // (or this run's own lock): it is dropped like a bad name.
  const std::vector<RunInput> inputs = runInputs(run.config);
  bool skipped = false;
  for (int i = 1; i <= run.config.outputCount; ++i) {
    const RunInput* input = inputUnderOutput(run.host, run.config, i, inputs);
    if (!input) continue;
    announceSkippedOutput(run.console, run.config.outputs[i], "IS " + upperCased(input->what));
    run.config.outputs[i].clear();
    skipped = true;
  }
  if (skipped) run.console.clearBand(kSkippedOutputRow, kSkippedOutputRow + 1);
}

bool sweepsLeftTemporaries(const Run& run) {
  // Only a run killed outright leaves a temporary file behind, and it leaves
  // its lock file too: the run that takes over that lock sweeps, as does one
  // that completes a recorded call. Now and then any writing run sweeps as
  // well, for a left lock file that someone deleted by hand. A sweep lists
  // each output directory, so the others spare the cost.
  return run.tookOverLeftLock || run.host.chance(kSweepOneRunIn) == 0;
}

void lockPhase(Run& run) {
  const std::optional<HeldLock> lock = takeNodeLock(run.console, run.host, run.services);
  if (!lock) FinishRun(run, Ending::LockNotObtained);
  run.lockCreated = true;
  run.lockFile = lock->file;
  run.tookOverLeftLock = lock->tookOverLeftLock;
}

void mainSequence(Run& run) {
  configurationPhase(run);
  phasesAfterConfig(run);
}

void phasesAfterConfig(Run& run) {
  lockPhase(run);
  const std::optional<CallerRecord> caller =
      readNodeInfo(run.host, run.services, run.config.nodeInfoPath, run.nodeNumber,
                   run.config.keptTranslations());
  run.console.setColour(15, 0);
  if (!caller) {
    run.console.showCentredAt(
        kErrorRow, "No valid data found in NODEINFO.DAT for Node" + numberText(run.nodeNumber));
    run.console.timedPause(2);
    FinishRun(run, Ending::NoValidData);
  }
  run.caller = *caller;
  showCallerRecord(run.console, run.caller);
  const CallDecision decision =
      updateHistory(run.console, run.host, run.config, run.caller, run.history);
  run.callExcluded = decision != CallDecision::Logged;
  if (decision == CallDecision::Logged) {
    // The log first: a run cut short after it and run again finds the call
    // among the log's newest and adds nothing, and the web outputs written
    // next read the call's year there.
    if (!run.config.callLogPath.empty())
      logCall(run.host, run.config.callLogPath, loggedCallFor(run.caller));
    // The call's packet before the save file: a run cut short between the
    // two posts the same packet again, under the same name.
    interbbsPhase(run, true);
    const std::optional<std::int64_t> sweep =
        sweepsLeftTemporaries(run) ? std::optional(kLeftTemporaryAgeSeconds) : std::nullopt;
    writeBulletins(run.console, run.host, run.config, run.history, sweep);
  } else if (decision == CallDecision::AlreadyRecorded) {
    // An earlier run for this call may have been cut short after the save
    // file: complete what it left undone.
    // A post that an earlier run could not write is written now.
    interbbsPhase(run, false);
    const CallerHistory recorded = recordedHistory(run.host, run.config.saveFilePath);
    run.callExcluded =
        !mendBulletins(run.console, run.host, run.config, recorded, kLeftTemporaryAgeSeconds);
  }
  finalMessage(run);
}

void runStep(Run& run, const std::function<void()>& step) {
  // A failure inside a failure ending (the lock file cannot be removed while
  // a configuration error ends the run, say) is handled afresh as a
  // run-time failure; the depth bound keeps that from going on without end.
  CaughtFailure failure;
  for (int depth = 0; depth < 4; ++depth) {
    try {
      if (depth == 0)
        step();
      else
        endAfter(run, failure);
      return;
    } catch (const ProgramEnded&) {
      throw;
    } catch (const ConfigurationError& e) {
      failure = {CaughtFailure::Kind::Configuration, e.message, 0};
    } catch (const ServiceFailure& e) {
      failure = {CaughtFailure::Kind::Service, "", e.eCode};
    } catch (const RunFailure& f) {
      failure = {CaughtFailure::Kind::RunTime, "", f.number};
    } catch (const std::bad_alloc&) {
      failure = {CaughtFailure::Kind::RunTime, "", kFailOutOfMemory};
    } catch (const std::exception&) {
      // A fault of the program itself (a position past the end of a text,
      // say) is still a failure of the run: reported, logged, and the
      // terminal and the files left in order.
      failure = {CaughtFailure::Kind::RunTime, "", kFailInternal};
    }
    if (depth > 0) failure.kind = CaughtFailure::Kind::RunTime;
  }
  EndProgram(run, Ending::RunTimeFailure);
}

int runProgram(Run& run) {
  try {
    runStep(run, [&] {
      startUp(run);
      mainSequence(run);
    });
  } catch (const ProgramEnded&) {
  }
  return exitStatus(run.ending);
}

}  // namespace kestrel
