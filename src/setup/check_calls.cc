#include "setup/check_calls.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "callers/caller_format.h"
#include "callers/caller_history.h"
#include "callers/history_line.h"
#include "callers/node_record.h"
#include "config/config.h"
#include "host/ascii_text.h"
#include "host/file_checks.h"
#include "host/run_failure.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "services/service_failure.h"
#include "setup/board_names.h"
#include "setup/check_report.h"
#include "setup/file_look.h"

namespace kestrel {

namespace {

// Whether text[at, at + length) stands between separators (the ends of the
// text, blanks, commas, semicolons) rather than inside a longer word.
bool isWordAt(std::string_view text, std::size_t at, std::size_t length) {
  auto separates = [&](std::size_t i) {
    return i >= text.size() || text[i] == ' ' || text[i] == ',' || text[i] == ';';
  };
  return (at == 0 || separates(at - 1)) && separates(at + length);
}

}  // namespace

std::optional<CallerRecord> checkNodeRecord(CheckReport& report, Host& host, const Config& config,
                                            const FileLook& file, int node) {
  const std::int64_t size = pathStatus(host, file.hostPath).size;
  const std::int64_t records = size >= kNodeRecordSize ? size / kNodeRecordSize - 1 : 0;
  const std::string held = std::to_string(records) +
                           (records == 1 ? " node record" : " node records") +
                           (records > 0 ? " (nodes 1 to " + std::to_string(records) + ")" : "");
  if (node > records) {
    report.add(Verdict::Fail, "NODEINFO.DAT holds " + held + ", not node " + std::to_string(node));
    report.more("a run ends with \"No valid data found in NODEINFO.DAT for Node " +
                std::to_string(node) + "\": check the node number and NODEINFO=");
    return std::nullopt;
  }
  report.add(Verdict::Ok, "NODEINFO.DAT holds " + held + ", node " + std::to_string(node) +
                              "'s record among them");
  std::optional<CallerRecord> call;
  try {
    ServiceTally services;
    call = readNodeInfo(host, services, config.nodeInfoPath, node, config.keptTranslations());
  } catch (const ServiceFailure& f) {
    report.add(Verdict::Fail, "a run cannot read it: \"ECode error:" + numberText(f.eCode) + "\"");
    return std::nullopt;
  }
  if (!call) {
    report.add(Verdict::Warn, "node " + std::to_string(node) + "'s record holds no call right now");
    report.more("a run now ends with \"No valid data found in NODEINFO.DAT for Node" +
                numberText(node) + "\" and changes no file");
    return std::nullopt;
  }
  report.more("it holds a call of " + boardText(trimmedRight(call->name)) + " from " +
              boardText(trimmedRight(call->location)) + ", " + boardText(trimmed(call->baud)) +
              ", " + boardText(call->date) + " " + boardText(trimmed(call->time)));
  if (checkExclusions(*call, config.excludeText, config.bypassList))
    report.more("EXCLUDE= or BYPASS= leaves that call out: a run now changes no file");
  return call;
}

void checkStoredCalls(CheckReport& report, Host& host, const Config& config,
                      const std::optional<CallerRecord>& call) {
  CallerHistory history{};
  try {
    if (call && loadHistory(host, config.saveFilePath, historyLine(*call), history))
      report.more(
          "the call on record now is already stored: a run logs nothing and rewrites only the "
          "outputs that differ from the stored calls");
    history.fill("");
    loadHistory(host, config.saveFilePath, "", history);  // every stored call, none matched
  } catch (const RunFailure& f) {
    report.add(Verdict::Fail, "a run fails reading it: TRACEBACK" + numberText(f.number));
    return;
  }
  const auto calls = std::count_if(history.begin(), history.end(),
                                   [](const std::string& line) { return !line.empty(); });
  report.more(std::to_string(calls) + (calls == 1 ? " call" : " calls") + " stored");
  if (config.excludeText.empty()) return;
  std::set<std::string> seen;
  std::size_t excluded = 0;
  for (const std::string& line : history) {
    CallerRecord stored;
    stored.name = trimmedRight(storedCallerName(line));
    if (stored.name.empty() || !seen.insert(stored.name).second) continue;
    if (!checkExclusions(stored, config.excludeText, "")) continue;
    ++excluded;
    const std::size_t at = config.excludeText.find(stored.name);
    const std::string who = boardText(stored.name) + ", a caller in the stored history";
    if (isWordAt(config.excludeText, at, stored.name.size())) {
      report.add(Verdict::Note, "EXCLUDE= leaves out " + who);
    } else {
      report.add(Verdict::Warn, "EXCLUDE= also leaves out " + who);
      report.more("the name is only part of a word of the text (" + boardText(config.excludeText) +
                  "): callers are left out when their name appears anywhere in it");
    }
  }
  if (excluded > 0 && excluded == seen.size()) {
    report.add(Verdict::Warn, "EXCLUDE= leaves out every caller of the stored history (" +
                                  std::to_string(excluded) + " names)");
    report.more(
        "their next calls are not logged either: EXCLUDE= needs whole names, such as "
        "EXCLUDE=SYSOP TESTUSER");
  }
}

}  // namespace kestrel
