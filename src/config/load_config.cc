#include "config/load_config.h"

#include "run/run_state.h"

namespace kestrel {

void LoadConfig(Run& run) { (void)run; }

}  // namespace kestrel
