#include "callers/node_info.h"

#include "run/run_state.h"

namespace kestrel {

NodeReadOutcome readNodeInfo(Run& run, const std::string& path, int node, bool sharing,
                             CallerRecord& record) {
  (void)run;
  (void)path;
  (void)sharing;
  record.node = node;
  return NodeReadOutcome::Valid;
}

void showCallerRecord(Run& run, const CallerRecord& record) {
  (void)run;
  (void)record;
}

}  // namespace kestrel
