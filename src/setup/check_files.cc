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
  }
}

}  // namespace kestrel
