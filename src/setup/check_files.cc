#include "setup/check_files.h"

#include <optional>

#include "config/config.h"
#include "errors/failure_report.h"
#include "outputs/entries.h"
#include "setup/check_calls.h"
#include "setup/check_outputs.h"
#include "setup/check_report.h"
#include "setup/file_look.h"

namespace kestrel {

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
  if (!config.callLogPath.empty())
    lookAtFile(report, host, "call log", config.callLogPath, Use::Log);
}

}  // namespace kestrel
