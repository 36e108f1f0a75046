#include "run/program.h"

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "callers/call_log.h"
#include "callers/caller_history.h"
#include "callers/log_backlog.h"
#include "callers/node_info.h"
#include "config/load_config.h"
#include "console/console.h"
#include "errors/failure_report.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/host.h"
#include "host/log_file.h"
#include "host/run_failure.h"
#include "outputs/writer.h"
#include "run/chosen_outputs.h"
#include "run/exits.h"
#include "run/forget.h"
#include "run/interbbs_phase.h"
#include "run/log_agreement.h"
#include "run/node_lock.h"
#include "run/rebuild.h"
#include "run/run_metrics.h"
#include "run/run_state.h"
#include "run/startup.h"
#include "services/dos_services.h"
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
  if (run.notWritten.empty()) FinishRun(run, Ending::CallHandled);
  // The first extra not written stands above the message; the error log
  // holds an entry for each.
  const NotWritten& first = run.notWritten.front();
  run.console.showCentredAt(kNoticeRow, fileNotWrittenText(first.dosName, first.errorNumber));
  FinishRun(run, Ending::ExtraNotWritten);
}

void extraNotWritten(Run& run, const std::string& dosName, int errorNumber) {
  logFileNotWritten(run.host, dosName, errorNumber);
  run.notWritten.push_back({dosName, errorNumber});
}

bool agreeWithCallLog(Run& run, CallerHistory& history, bool newCallFirst) {
  const std::string& callLog = run.config.callLogPath;
  if (callLog.empty()) return false;
  const std::size_t first = newCallFirst ? 1 : 0;
  std::vector<std::string> stored;
  for (std::size_t slot = first; slot < history.size() && !history[slot].empty(); ++slot)
    stored.push_back(history[slot]);
  std::optional<NewCall> newCall;
  if (newCallFirst) newCall = NewCall{history[0], loggedCallFor(run.caller)};
  const std::string backlog = backlogName(run.config.saveFilePath);
  std::vector<LoggedCall> waiting;
  try {
    waiting = readBacklog(run.host, backlog);
  } catch (const RunFailure& f) {
    extraNotWritten(run, backlog, f.number);
  }

  std::optional<LogAgreement> agreement;
  try {
    agreement = agreeWithLog(run.host, callLog, stored, waiting, newCall);
    if (!agreement->toLog.empty()) {
      fenceLock(run);
      appendRecord(run.host, callLog, agreement->toLog);
    }
  } catch (const RunFailure& f) {
    // The log cannot be read or written (its directory is missing, it is no
    // regular file): the call still goes into the save file and the
    // bulletins, and waits in the backlog for a run that can log it.
    extraNotWritten(run, callLog, f.number);
    if (newCall) {
      try {
        addToBacklog(run.host, backlog, newCall->logged);
      } catch (const RunFailure& g) {
        extraNotWritten(run, backlog, g.number);
      }
    }
    return false;
  }
  // Once appended, the backlog's calls are among the log's newest, where a
  // run finds them should this removal fail or be cut short.
  if (!waiting.empty()) {
    try {
      removeFile(run.host, backlog);
    } catch (const RunFailure&) {
    }
  }
  if (agreement->putInSaveFile == 0) return false;
  for (std::size_t slot = first, i = 0; slot < kHistoryCapacity; ++slot, ++i)
    history[slot] = i < agreement->stored.size() ? std::move(agreement->stored[i]) : std::string();
  return true;
}

void configurationPhase(Run& run) {
  run.config = LoadConfig(run.console, run.host, run.services);
  armSignalMetrics(run);  // now with the call log, whose calls it counts
}

bool sweepsLeftTemporaries(const Run& run) {
  // Only a run killed outright leaves a temporary file behind, and it leaves
  // its lock file too (or, killed while letting go of it, the lock set
  // aside): the run that takes over that lock sweeps, as does one that
  // completes a recorded call. Now and then any writing run sweeps as
  // well, for a left lock file that someone deleted by hand. A sweep lists
  // each output directory, so the others spare the cost.
  return run.tookOverLeftLock || run.host.chance(kSweepOneRunIn) == 0;
}

void fenceLock(Run& run) {
  if (run.lockCreated && !lockStillHeld(run.host, run.lockFile, run.lockTakenMs)) LockLostExit(run);
}

void lockPhase(Run& run) {
  const std::int64_t startMs = run.host.monotonicMs();
  const std::optional<HeldLock> lock =
      takeNodeLock(run.console, run.host, run.services, &run.lockEvents);
  run.lockWaitMs = run.host.monotonicMs() - startMs;
  if (!lock) FinishRun(run, Ending::LockNotObtained);
  run.lockCreated = true;
  run.lockFile = lock->file;
  run.tookOverLeftLock = lock->tookOverLeftLock;
  run.lockTakenMs = lock->takenAtMs;
  // Every file put in place from here on first makes sure that the lock is
  // still this run's.
  run.host.fileState().beforeReplace = [&run] { fenceLock(run); };
}

void mainSequence(Run& run) {
  configurationPhase(run);
  switch (run.task) {
    case Task::Call:
      phasesAfterConfig(run);
    case Task::Rebuild:
      rebuildPhases(run);
    case Task::Forget:
      break;
  }
  forgetPhases(run);
}

void phasesAfterConfig(Run& run) {
  lockPhase(run);
  completePendingForget(run);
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
  run.callerRead = true;
  showCallerRecord(run.console, run.caller);
  const CallDecision decision =
      updateHistory(run.console, run.host, run.config, run.caller, run.history);
  run.callExcluded = decision != CallDecision::Logged;
  run.decision = decision;
  if (decision == CallDecision::Logged) {
    // The call's InterBBS packet before the log and the save file: a run
    // cut short before the store notes it writes the same packet again,
    // under the same name, and a call another node's run puts in the save
    // file from the log has its packet already.
    interbbsPhase(run, true);
    // The log first, the save file after it: the web outputs written next
    // read the call's year in the log, and a run cut short between the two
    // leaves the call in the log, where the next run of any node finds it
    // and puts it in the save file.
    agreeWithCallLog(run, run.history, true);
    const ChosenOutputs chosen = chooseOutputs(run);
    const std::optional<std::int64_t> sweep =
        sweepsLeftTemporaries(run) ? std::optional(kLeftTemporaryAgeSeconds) : std::nullopt;
    std::vector<ExtraNotWritten> failed;
    writeBulletins(run.console, run.host, run.config, run.history, sweep, &failed, &chosen);
    if (sweep) removeSetAsideLocks(run.host, kLockFilePath);
    for (const ExtraNotWritten& f : failed) extraNotWritten(run, f.fileName, f.failure);
    run.outputsWritten = outputFileCount(run.config);
  } else if (decision == CallDecision::AlreadyRecorded ||
             (!run.config.callLogPath.empty() && EntryExists(run.host, run.config.saveFilePath))) {
    // A call not logged still brings the log and the save file together.
    // An earlier run for this call may have been cut short after the save
    // file: complete what it left undone, its InterBBS post among it.
    if (decision == CallDecision::AlreadyRecorded) interbbsPhase(run, false);
    CallerHistory recorded = recordedHistory(run.host, run.config.saveFilePath);
    const bool putIn = agreeWithCallLog(run, recorded, false);
    if (decision == CallDecision::AlreadyRecorded || putIn) {
      const ChosenOutputs chosen = chooseOutputs(run);
      std::vector<ExtraNotWritten> failed;
      const std::vector<std::string> mended = mendBulletins(
          run.console, run.host, run.config, recorded, kLeftTemporaryAgeSeconds, &failed, &chosen);
      // A run killed while it let go of the lock may have left it set aside.
      removeSetAsideLocks(run.host, kLockFilePath);
      for (const ExtraNotWritten& f : failed) extraNotWritten(run, f.fileName, f.failure);
      run.outputsWritten = static_cast<int>(mended.size());
      run.callExcluded = mended.empty();
    }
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
    run.startMs = run.host.monotonicMs();
    run.startWallMs = run.host.wallClockNs() / 1000000;
    armSignalMetrics(run);
    runStep(run, [&] {
      startUp(run);
      mainSequence(run);
    });
  } catch (const ProgramEnded&) {
  }
  return exitStatus(run.ending);
}

}  // namespace kestrel
