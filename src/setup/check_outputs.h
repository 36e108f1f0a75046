// --check of the outputs: what a run would write now, each WRITE= entry as
// a run takes it, and whether its file would change.
#pragma once

#include <optional>
#include <string>

#include "callers/caller_history.h"
#include "callers/node_info.h"
#include "outputs/entries.h"
#include "outputs/sources.h"

namespace kestrel {

class CheckReport;
class Host;
struct Config;
struct FileLook;

/// What a run now writes, decided by the run's own history phase on a model
/// screen: the history its outputs are built from, or why it writes none.
struct WritePlan {
  std::vector<OutputEntry> entries;  ///< every entry, parsed once
  std::optional<CallerHistory> history;
  /// What the outputs read, read once for the whole check.
  mutable std::optional<OutputSources> sources;
  bool onlyDiffering = false;  ///< the call is recorded: only outputs that differ are rewritten
  std::string none;            ///< why a run now writes no output
};

WritePlan planWrites(Host& host, const Config& config, const std::optional<CallerRecord>& call);

/// What a run does to one output it can write: the run's writer builds the
/// bytes, and they are compared with the file's.
void showPlannedOutput(CheckReport& report, Host& host, const Config& config, const WritePlan& plan,
                       const OutputEntry& entry, const FileLook& look);

/// Every WRITE= entry: how a run takes it, its file, and what a run does to it.
void checkOutputs(CheckReport& report, Host& host, const Config& config, const WritePlan& plan);

}  // namespace kestrel
