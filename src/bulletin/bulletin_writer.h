// Writing the save file and every bulletin from the history.
#pragma once

namespace kestrel {

struct Run;

/// Writes the save file (entry 0) and each WRITE= bulletin.
void writeBulletins(Run& run);

}  // namespace kestrel
