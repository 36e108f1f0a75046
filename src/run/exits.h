// The three common ways a run ends.
#pragma once

#include <string_view>

namespace kestrel {

struct Run;

/// Shows "ERROR!  " and the message on row 12, then FinishRun.
[[noreturn]] void ConfigurationErrorExit(Run& run, std::string_view message);

/// Removes the lock file if this run created it, then EndProgram.
[[noreturn]] void FinishRun(Run& run);

/// Closes what is open, leaves the cursor at the start of row 24 in colours
/// 7 on 0 and ends the run (control goes back to whoever started it).
[[noreturn]] void EndProgram(Run& run);

}  // namespace kestrel
