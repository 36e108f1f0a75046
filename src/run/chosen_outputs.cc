#include "run/chosen_outputs.h"

#include <optional>
#include <string>
#include <string_view>

#include "callers/log_backlog.h"
#include "config/load_config.h"
#include "console/console.h"
#include "errors/failure_report.h"
#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/same_file.h"
#include "interbbs/area_reading.h"
#include "outputs/output_target.h"
#include "run/forget.h"
#include "run/node_lock.h"
#include "run/run_state.h"
#include "run/startup.h"

namespace kestrel {

std::vector<RunInput> runInputs(const Config& config, bool doorSysRead) {
  return {{"the save file", config.saveFilePath},
          {"DOOR.SYS", doorSysRead ? std::string(kDoorSysName) : std::string()},
          {"NODEINFO.DAT", config.nodeInfoPath},
          {"KESTREL.CFG", config.configName},
          {"the error log", std::string(kErrorLogName)},
          {"the lock file", std::string(kLockFilePath)},
          {"the call log", config.callLogPath},
          {"the call log's backlog",
           config.callLogPath.empty() ? std::string() : backlogName(config.saveFilePath)},
          {"the InterBBS store", config.interbbs.posts() || config.interbbs.reads()
                                     ? storeName(config.saveFilePath)
                                     : std::string()},
          {"the forget list", forgetJournalName()}};
}

namespace {

/// Drops output entry `index`, showing it on row 14 for a second with the
/// reason.
void skipOutput(Run& run, ChosenOutputs& chosen, std::size_t index, std::string_view reason) {
  announceSkippedOutput(run.console, run.config.outputs[index], reason);
  run.config.outputs[index].clear();
  chosen.entries[index] = OutputEntry{static_cast<int>(index), "", std::nullopt, 0};
  chosen.names[index].reset();
}

}  // namespace

ChosenOutputs chooseOutputs(Run& run) {
  // Each entry is parsed once and its name resolved once, under the lock,
  // right before the writing: what stands there now is what would be
  // replaced, and the writing pass replaces it under the name found.
  ChosenOutputs chosen{outputEntries(run.config), {}};
  const std::size_t count = chosen.entries.size();
  chosen.names.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::optional<OutputSpec>& parsed = chosen.entries[i].parsed)
      chosen.names[i] = resolveDosName(run.host, parsed->fileName, CaseSearch::OwnOutput);
  }
  // A bulletin written over one of these would destroy the board's data
  // (or this run's own lock): it is dropped like a bad name. The save file
  // is entry 0, resolved a moment ago: the comparisons use that lookup.
  const std::vector<RunInput> inputs = runInputs(run.config, nodeFromDoorSys(run.host));
  if (count > 0 && chosen.names[0]) {
    for (const RunInput& input : inputs) {
      if (input.dosName == chosen.entries[0].parsed->fileName)
        input.key = hostFileKey(run.host, *chosen.names[0]);
    }
  }
  bool skipped = false;
  for (std::size_t i = 1; i < count; ++i) {
    if (!chosen.names[i]) continue;
    if (const RunInput* input = inputUnder(run.host, *chosen.names[i], inputs)) {
      skipOutput(run, chosen, i, "IS " + upperCased(input->what));
      skipped = true;
    }
  }
  if (skipped) run.console.clearBand(kSkippedOutputRow, kSkippedOutputRow + 1);
  // Only a file of KESTREL's own is replaced.
  skipped = false;
  for (std::size_t i = 1; i < count; ++i) {
    if (!chosen.names[i]) continue;
    if (const OutputTarget target = outputTarget(run.host, *chosen.names[i]);
        target != OutputTarget::Free) {
      skipOutput(run, chosen, i, skippedTargetText(target));
      skipped = true;
    }
  }
  if (skipped) run.console.clearBand(kSkippedOutputRow, kSkippedOutputRow + 1);
  return chosen;
}

}  // namespace kestrel
