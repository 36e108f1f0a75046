// kestrel --forget NAME, before anything changes: what would go, and the
// sysop's yes.
#pragma once

#include <string>

namespace kestrel {

class Host;

/// What forgetting `name` would take out, as the board stands now (a look
/// that takes no lock and writes nothing): the calls in the save file and
/// in the call log, with their files, as lines for the sysop. Empty when a
/// run could not read its configuration (the run then says why).
std::string forgetPlan(Host& host, const std::string& name);

/// Prints the plan and, unless `yes`, asks on standard input; true to go
/// on. Anything but "y" or "yes" (any letter case), or the end of the
/// input, is a no, and says that nothing was removed.
bool confirmForget(Host& host, const std::string& name, bool yes);

}  // namespace kestrel
