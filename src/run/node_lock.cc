#include "run/node_lock.h"

#include "run/run_state.h"

namespace kestrel {

void takeNodeLock(Run& run) { (void)run; }

}  // namespace kestrel
