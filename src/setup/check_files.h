// --check of every file a run reads and writes: the node record, the save
// file, the outputs, the error log and the call log.
#pragma once

namespace kestrel {

class CheckReport;
class Host;
struct Config;

/// The section "Files a run reads and writes", for a run on `node`.
void checkFiles(CheckReport& report, Host& host, const Config& config, int node);

}  // namespace kestrel
