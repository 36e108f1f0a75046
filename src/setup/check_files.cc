#include "setup/check_files.h"

#include <optional>

#include "callers/log_backlog.h"
#include "config/config.h"
#include "errors/failure_report.h"
#include "host/file_checks.h"
#include "host/run_failure.h"
#include "outputs/entries.h"
#include "setup/board_names.h"
#include "setup/check_calls.h"
#include "setup/check_outputs.h"
#include "setup/check_report.h"
#include "setup/file_look.h"

namespace kestrel {

namespace {

// The calls that wait for the call log, which the next run that can write
// the log appends.
void showBacklog(CheckReport& report, Host& host, const Config& config, bool logUsable) {
  const std::string backlog = backlogName(config.saveFilePath);
  if (entryKindOf(host, backlog) != EntryKind::File) return;
  std::size_t waiting = 0;
  try {
    waiting = readBacklog(host, backlog).size();
  } catch (const RunFailure&) {
    return;
  }
  if (waiting == 0) return;
  report.add(logUsable ? Verdict::Note : Verdict::Warn,
             std::to_string(waiting) + (waiting == 1 ? " call waits" : " calls wait") + " in " +
                 boardText(backlog) + " for the call log");
  report.more(logUsable ? "the next run appends them to the log, in order, once"
                        : "they go into the log once a run can write it");
}

// Lines of the call log that hold no call (one torn by a crash, one written
// by hand): a run passes over them. Taken from the one read of the log the
// outputs' check already made, or makes it now.
void showSkippedLogLines(CheckReport& report, Host& host, const Config& config,
                         const WritePlan& plan) {
  if (!plan.history) return;
  if (!plan.sources) plan.sources.emplace(host, config, *plan.history, plan.entries);
  try {
    plan.sources->newestCalls();
  } catch (const RunFailure&) {
    return;  // the log's own line above says what a run meets there
  }
  const int skipped = plan.sources->logLinesSkipped();
  if (skipped == 0) return;
  report.add(Verdict::Note, std::to_string(skipped) + (skipped == 1 ? " line" : " lines") +
                                " of the call log " + boardText(config.callLogPath) +
                                (skipped == 1 ? " holds" : " hold") + " no call");
  report.more("a run and the statistics pass over them and leave them in the log");
}

}  // namespace

void checkFiles(CheckReport& report, Host& host, const Config& config, int node) {
  report.section("Files a run reads and writes");
  const FileLook nodeInfo =
      lookAtFile(report, host, "node information", config.nodeInfoPath, Use::Read);
  std::optional<CallerRecord> call;
  if (nodeInfo.readable) call = checkNodeRecord(report, host, config, nodeInfo, node);

  const FileLook save =
      lookAtFile(report, host, "save file", config.saveFilePath, Use::ReadReplace);
  if (save.readable) checkStoredCalls(report, host, config, call);
  WritePlan plan = save.usable ? planWrites(host, config, call) : WritePlan{};
  plan.entries = outputEntries(config);
  if (!plan.none.empty()) report.add(Verdict::Note, plan.none);
  if (!plan.entries.front().empty())
    showPlannedOutput(report, host, config, plan, plan.entries.front(), save);

  checkOutputs(report, host, config, plan);
  lookAtFile(report, host, "error log", kErrorLogName, Use::Append);
  if (!config.callLogPath.empty()) {
    const FileLook log = lookAtFile(report, host, "call log", config.callLogPath, Use::Log);
    showBacklog(report, host, config, log.usable);
    if (log.exists) showSkippedLogLines(report, host, config, plan);
  }
}

}  // namespace kestrel
