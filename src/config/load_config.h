// Finding, reading and checking KESTREL.CFG.
#pragma once

namespace kestrel {

struct Run;

/// Fills run.config from KESTREL.CFG (found in the current directory or
/// along PATH), or ends the run with a configuration error.
void LoadConfig(Run& run);

}  // namespace kestrel
