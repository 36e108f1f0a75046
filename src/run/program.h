// One whole run of KESTREL, from start-up to its ending.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "callers/callers.h"
#include "config/config.h"

namespace kestrel {

struct Run;

/// Runs start-up and the main sequence, and returns the exit status once
/// the run has ended by any of its endings (EndProgram hands control back
/// here). Every failure the layers below report is turned into its ending
/// here.
int runProgram(Run& run);

/// Runs one step of the run and turns any failure it reports (a
/// configuration error, a service failure, a run-time failure) into its
/// ending, as the whole run does. Returns when the step finished; an ending
/// throws ProgramEnded.
void runStep(Run& run, const std::function<void()>& step);

/// The phases in their fixed order, after start-up.
void mainSequence(Run& run);

/// The configuration phase: run.config from KESTREL.CFG.
void configurationPhase(Run& run);

/// One writing run in this many sweeps the output directories for the
/// temporary files of runs that are gone, besides the runs that took over a
/// lock file left behind.
inline constexpr unsigned kSweepOneRunIn = 32;

/// A temporary file of a run on another machine, or of a run whose process
/// cannot be told alive or gone, counts as left behind once it is this old.
/// No run keeps a temporary file open for more than a moment while it holds
/// the lock, and the lock itself goes stale within minutes.
inline constexpr std::int64_t kLeftTemporaryAgeSeconds = 3600;

/// Whether this run's writing pass sweeps for left temporary files.
bool sweepsLeftTemporaries(const Run& run);

/// The lock phase: returns once this run holds the lock; a lock not
/// obtained ends the run.
void lockPhase(Run& run);
/// Before a write of the run's: ends the run through LockLostExit when its
/// lock is no longer its own.
void fenceLock(Run& run);

/// The phases after the configuration: the lock, the node record, the
/// history, the outputs and the final message.
[[noreturn]] void phasesAfterConfig(Run& run);

/// Notes an extra the run could not write (`dosName`, failure
/// `errorNumber`): an entry in the error log now, a line on the screen and
/// its own exit status at the end. The run goes on.
void extraNotWritten(Run& run, const std::string& dosName, int errorNumber);

/// Brings the call log and the save file's calls in `history` together
/// (see agreeWithLog): the log gets the calls it lacks, `history` the
/// logged calls it lacks. With `newCallFirst`, slot 0 is the run's new
/// call, logged unless the log holds it already. A log that cannot be read
/// or written is an extra not written. Returns whether calls were put
/// into `history`.
bool agreeWithCallLog(Run& run, CallerHistory& history, bool newCallFirst);

/// The final message on row 23 and FinishRun; with an extra not written,
/// the first one's line on row 22 and its exit status.
[[noreturn]] void finalMessage(Run& run);

}  // namespace kestrel
