// Reading this node's record from NODEINFO.DAT and showing it.
#pragma once

#include <string>

#include "callers/callers.h"

namespace kestrel {

struct Run;

enum class NodeReadOutcome { Valid, NoValidData };

/// Reads the 238-byte record of `node` and fills `record` for Valid.
/// Persistent service failures end the run through ServiceFailureExit.
NodeReadOutcome readNodeInfo(Run& run, const std::string& path, int node, bool sharing,
                             CallerRecord& record);

/// Paints the record on rows 8 to 18.
void showCallerRecord(Run& run, const CallerRecord& record);

}  // namespace kestrel
