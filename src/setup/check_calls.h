// --check of the calls a run reads: this node's record in NODEINFO.DAT and
// the stored calls of the save file.
#pragma once

#include <optional>

#include "callers/node_info.h"

namespace kestrel {

class CheckReport;
class Host;
struct Config;
struct FileLook;

/// This node's record, read as a run reads it. Gives the call it holds.
std::optional<CallerRecord> checkNodeRecord(CheckReport& report, Host& host, const Config& config,
                                            const FileLook& file, int node);

/// The stored calls of the save file as a run reads them, and whether the
/// call on record now is among the nine newest.
void checkStoredCalls(CheckReport& report, Host& host, const Config& config,
                      const std::optional<CallerRecord>& call);

}  // namespace kestrel
