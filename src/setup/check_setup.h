// kestrel --check: the board's setup as a run on this node would find it,
// looked at without changing anything (no lock, no write, no pause).
#pragma once

#include <string>

namespace kestrel {

class Host;

struct CheckOutcome {
  std::string text;  ///< the report, UTF-8 lines
  int status = 0;    ///< 0 when a run would get as far as writing its outputs
};

/// Looks at KESTREL.CFG, the node number, every file a run reads or writes,
/// the node records and the lock file. `colour` marks the verdicts in colour.
CheckOutcome checkSetup(Host& host, bool colour);

/// Prints the report on standard output (in colour on a colour terminal)
/// and returns the exit status.
int runCheck(Host& host);

}  // namespace kestrel
