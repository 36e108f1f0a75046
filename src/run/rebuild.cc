#include "run/rebuild.h"

#include <string>
#include <vector>

#include "callers/caller_history.h"
#include "console/console.h"
#include "outputs/writer.h"
#include "run/chosen_outputs.h"
#include "run/exits.h"
#include "run/forget.h"
#include "run/program.h"
#include "run/run_state.h"
#include "services/number_text.h"

namespace kestrel {

void rebuildOutputs(Run& run) {
  // A file that is none of KESTREL's is never replaced, here as in a run.
  const ChosenOutputs chosen = chooseOutputs(run);
  const CallerHistory recorded = recordedHistory(run.host, run.config.saveFilePath);
  const std::vector<std::string> rewritten = mendBulletins(
      run.console, run.host, run.config, recorded, kLeftTemporaryAgeSeconds, nullptr, &chosen);
  run.outputsWritten += static_cast<int>(rewritten.size());
  for (const std::string& name : rewritten) run.report.push_back("rewrote " + name);
  if (rewritten.empty())
    run.report.push_back("every output already holds what the stored calls give: none rewritten");
}

void rebuildPhases(Run& run) {
  lockPhase(run);
  // A forgetting run cut short is completed first; that rebuilds too.
  const bool completed = completePendingForget(run);
  sweepJournalTemporaries(run);
  run.console.setColour(15, 0);
  if (run.config.saveFileMissing) {
    run.console.showCentredAt(kErrorRow,
                              "No save file to rebuild from: " + run.config.saveFilePath);
    run.report.push_back("no save file at " + run.config.saveFilePath + ": nothing rewritten");
    FinishRun(run, Ending::NoValidData);
  }
  run.console.showCentredAt(kStatusRow, "Rebuilding the output files.");
  if (!completed) rebuildOutputs(run);
  run.console.clearBand(kNoticeRow, kFinalRow);
  run.console.setColour(15, 0);
  run.console.showCentredAt(
      kFinalRow, run.outputsWritten == 0
                     ? std::string("Output files are up to date.")
                     : "Output files rebuilt:" + numberText(run.outputsWritten) + " rewritten.");
  FinishRun(run, Ending::CallHandled);
}

}  // namespace kestrel
