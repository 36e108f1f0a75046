// One whole run of KESTREL, from start-up to its ending.
#pragma once

namespace kestrel {

struct Run;

/// Runs start-up and the main sequence; returns when the run has ended by
/// any of its endings (EndProgram hands control back here).
void runProgram(Run& run);

/// The phases in their fixed order, after start-up.
void mainSequence(Run& run);

/// The phases after the configuration: the system version, the lock, the
/// node record, the history, the outputs and the final message.
void phasesAfterConfig(Run& run);

/// The final message on row 23 and FinishRun.
[[noreturn]] void finalMessage(Run& run);

}  // namespace kestrel
