#include "bulletin/bulletin_writer.h"

#include "run/run_state.h"

namespace kestrel {

void writeBulletins(Run& run) { (void)run; }

}  // namespace kestrel
