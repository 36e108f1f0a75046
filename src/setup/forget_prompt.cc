#include "setup/forget_prompt.h"

#include <optional>

#include "callers/caller_history.h"
#include "callers/forget_calls.h"
#include "callers/log_backlog.h"
#include "host/answer_line.h"
#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/run_failure.h"
#include "host/standard_output.h"
#include "interbbs/area_reading.h"
#include "interbbs/received_store.h"
#include "services/dos_services.h"
#include "setup/check_config.h"
#include "setup/check_report.h"
#include "setup/quiet_host.h"

namespace kestrel {

namespace {

std::string callsText(int count) {
  return std::to_string(count) + (count == 1 ? " call" : " calls");
}

std::string fileText(Host& host, const std::string& dosName) {
  return boardText(dosName) + " (" + hostText(resolveDosName(host, dosName).hostPath) + ")";
}

}  // namespace

std::string forgetPlan(Host& host, const std::string& name) {
  const LoadedConfig loaded = loadConfigAsARun(host);
  if (!loaded.config) return "";
  const Config& config = *loaded.config;
  QuietHost quiet(host);
  std::string plan = "kestrel --forget: the calls of \"" + hostText(name) +
                     "\" (letter case aside) that would be removed:\n";
  try {
    int inHistory = 0;
    if (!config.saveFileMissing) {
      CallerHistory history = recordedHistory(quiet, config.saveFilePath);
      inHistory = forgetInHistory(history, name);
    }
    plan += "  " + callsText(inHistory) + " in the save file " +
            fileText(host, config.saveFilePath) + "\n";
    if (!config.callLogPath.empty()) {
      plan += "  " + callsText(forgetInCallLog(quiet, config.callLogPath, name, nullptr).removed) +
              " in the call log " + fileText(host, config.callLogPath) + "\n";
      const std::string backlog = backlogName(config.saveFilePath);
      if (const int waiting = forgetInCallLog(quiet, backlog, name, nullptr).removed)
        plan += "  " + callsText(waiting) + " waiting for the call log in " +
                fileText(host, backlog) + "\n";
    }
    const std::string store = storeName(config.saveFilePath);
    if (EntryExists(quiet, store)) {
      int heard = 0;
      for (const ReceivedCall& call : loadStore(quiet, store).calls)
        if (isNameInHistory(call.fields.alias, name) || isNameInCallLog(call.fields.alias, name))
          ++heard;
      plan += "  " + callsText(heard) + " in the InterBBS callers " + fileText(host, store) + "\n";
    }
  } catch (const RunFailure& f) {
    plan += "  (the files cannot be read now: failure " + std::to_string(f.number) +
            "; the run will say more)\n";
  }
  plan += "then every output is rebuilt without them.\n";
  return plan;
}

bool confirmForget(Host& host, const std::string& name, bool yes) {
  const std::string plan = forgetPlan(host, name);
  if (plan.empty()) return true;
  writeStandardOutput(plan);
  if (yes) return true;
  writeStandardOutput("Remove them? [y/N] ");
  const std::optional<std::string> answer = readAnswerLine();
  const std::string said = answer ? upperCased(trimmed(*answer)) : "";
  if (said == "Y" || said == "YES") return true;
  writeStandardOutput(answer ? "Nothing removed.\n" : "\nNothing removed.\n");
  return false;
}

}  // namespace kestrel
