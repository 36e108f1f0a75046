// Reading this node's record from NODEINFO.DAT and showing it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "callers/callers.h"
#include "config/config.h"

namespace kestrel {

class Console;
class Host;
class ServiceTally;

/// Reads the 238-byte record of `node` from the file at `path` and gives
/// its call in display form, or nothing when the file holds no call for
/// the node ("no valid data"). A refused open or read is tried again at
/// once by the service rule; a refused close ends the run at once
/// (ServiceFailure). The file is closed however the reading ends.
std::optional<CallerRecord> readNodeInfo(Host& host, ServiceTally& services,
                                         const std::string& path, int node,
                                         std::span<const BaudTranslation> translations);

/// Paints the record on rows 8 to 18.
void showCallerRecord(Console& console, const CallerRecord& record);

}  // namespace kestrel
