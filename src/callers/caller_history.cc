#include "callers/caller_history.h"

#include "run/run_state.h"

namespace kestrel {

void updateHistory(Run& run) { (void)run; }

}  // namespace kestrel
