// --check of how a node hands its turn to KESTREL: the node number a run
// takes and the lock file the nodes take turns through.
#pragma once

#include <optional>

namespace kestrel {

class CheckReport;
class Host;

/// The node number as a run finds it, with where it came from. Nothing when
/// a run would end finding it (a DOOR.SYS of fewer than four lines).
std::optional<int> checkNode(CheckReport& report, Host& host);

/// The lock file: whether a run can make it, and whether one left there
/// makes a run wait or is taken over at once.
void checkLock(CheckReport& report, Host& host);

}  // namespace kestrel
