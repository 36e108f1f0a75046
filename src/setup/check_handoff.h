// --check of how a node hands its turn to KESTREL: the node number a run
// takes, the lock file the nodes take turns through, and, run as
// kestrel-node N --check, the request directory and the units that serve
// the node.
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

/// Run through kestrel-node (the board's settings in the environment): the
/// settings as the units take them, the directories they may write, the
/// request directory with KESTREL.BAT and KWAIT.COM, and, where systemd
/// runs, the unit that serves `node`. A note alone otherwise.
void checkHandOff(CheckReport& report, Host& host, int node);

}  // namespace kestrel
