#include "setup/check_outputs.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "console/console.h"
#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/files.h"
#include "host/host.h"
#include "host/likely_name.h"
#include "host/run_failure.h"
#include "host/screen.h"
#include "outputs/forms.h"
#include "outputs/output_bytes.h"
#include "outputs/output_spec.h"
#include "outputs/output_target.h"
#include "outputs/own_inputs.h"
#include "outputs/writer.h"
#include "run/chosen_outputs.h"
#include "run/program.h"
#include "run/startup.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "setup/board_names.h"
#include "setup/check_report.h"
#include "setup/check_switches.h"
#include "setup/file_look.h"
#include "setup/quiet_host.h"

namespace kestrel {

WritePlan planWrites(Host& host, const Config& config, const std::optional<CallerRecord>& call) {
  WritePlan plan;
  if (!call) {
    plan.none = "a run now ends before it writes an output: this node's record holds no call";
    return plan;
  }
  QuietHost quiet(host);
  Screen screen;
  Console console(quiet, screen);
  CallerHistory history{};
  try {
    switch (updateHistory(console, quiet, config, *call, history)) {
      case CallDecision::Excluded:
      case CallDecision::Bypassed:
        plan.none = "EXCLUDE= or BYPASS= leaves the call on record out: a run now changes no file";
        return plan;
      case CallDecision::AlreadyRecorded:
        plan.history = recordedHistory(quiet, config.saveFilePath);
        plan.onlyDiffering = true;
        return plan;
      case CallDecision::Logged:
        plan.history = history;
        return plan;
    }
  } catch (const RunFailure& f) {
    plan.none = "a run fails reading the save file: TRACEBACK" + numberText(f.number);
  }
  return plan;
}

// What a run does to one output it can write: the run's writer builds the
// bytes, and they are compared with the file's.
void showPlannedOutput(CheckReport& report, Host& host, const Config& config, const WritePlan& plan,
                       const OutputEntry& entry, const FileLook& look) {
  if (!plan.history || !look.usable) return;
  const std::string& name = entry.settings().fileName;
  const std::string shortName = boardText(name.substr(name.find_last_of('\\') + 1));
  if (!look.exists) {
    report.more("would create " + shortName);
    return;
  }
  // The run's own comparison: the one that tells a run which outputs of a
  // recorded call to rewrite.
  if (!plan.sources) plan.sources.emplace(host, config, *plan.history, plan.entries);
  std::string bytes;
  try {
    bytes = outputBytes(entry, config, *plan.sources);
  } catch (const RunFailure& f) {
    report.add(Verdict::Fail,
               "a run fails reading the call log for it: TRACEBACK" + numberText(f.number));
    return;
  }
  if (!fileHolds(host, name, bytes)) {
    report.more("would rewrite " + shortName + " (differs)");
  } else {
    report.more(plan.onlyDiffering ? "holds what a run would write: left as it is"
                                   : "would rewrite " + shortName + " with the same bytes");
  }
}

// A name for entry `index` that no entry writes and no file holds, in the
// directory of `fileName`: the fix a sysop can apply as it stands.
std::string freeBulletinName(Host& host, const WritePlan& plan, const std::string& fileName,
                             int index) {
  const std::size_t slash = fileName.find_last_of('\\');
  const std::string dir = slash == std::string::npos ? "C:\\" : fileName.substr(0, slash + 1);
  const auto taken = [&](const std::string& name) {
    for (const OutputEntry& other : plan.entries) {
      if (other.parsed && upperCased(other.parsed->fileName) == upperCased(name)) return true;
    }
    return EntryExists(host, name);
  };
  const std::string stem = dir + "LAST" + std::to_string(index);
  std::string name = stem + ".BBS";
  for (char c = 'A'; taken(name) && c <= 'Z'; ++c) name = stem + c + ".BBS";
  return name;
}

// What a run finds at an output's name that it does not replace.
std::string targetWords(OutputTarget target) {
  switch (target) {
    case OutputTarget::NotAFile:
      return "a FIFO, a device or a socket";
    case OutputTarget::Unreadable:
      return "a file that cannot be read";
    case OutputTarget::Foreign:
    case OutputTarget::Free:
      break;
  }
  return "a file KESTREL did not write (no bulletin, page or document of its own)";
}

void checkOutputs(CheckReport& report, Host& host, const Config& config, const WritePlan& plan) {
  const std::vector<RunInput> inputs = runInputs(config, nodeFromDoorSys(host));
  std::map<std::string, int> written;  // host path -> the entry that writes it
  for (const OutputEntry& output : plan.entries) {
    const int i = output.index;
    if (i == 0) continue;
    const std::string label = "bulletin #" + std::to_string(i);
    const std::string& entry = output.text;
    if (entry.empty()) {
      report.add(Verdict::Warn, label + " is skipped: its WRITE= name does not begin with a drive");
      report.more("write the full name, such as C:\\WC\\BULL\\LASTCALL.BBS");
      continue;
    }
    if (!output.parsed) {
      report.add(Verdict::Fail, label + " " + boardText(entry));
      report.more(
          "its /COUNT=, /DAYS= or /COLLAPSE= number is too large: a run fails there "
          "(TRACEBACK" +
          numberText(output.failure) + "); use 1 to " + std::to_string(kMaxListed) +
          " callers, 1 to " + std::to_string(kMaxStatsDays) + " days and a window of 1 to " +
          std::to_string(kMaxCollapseMinutes) + " minutes");
      continue;
    }
    const OutputSpec& settings = *output.parsed;
    const std::string fix =
        "fix: name a bulletin of its own, such as WRITE=" +
        boardText(freeBulletinName(host, plan, settings.fileName, i)) +
        (settings.fileName.size() < entry.size() ? entry.substr(settings.fileName.size()) : "");
    if (const RunInput* input = inputUnderOutput(host, config, i, inputs)) {
      report.addPassedFailure(label + " " + boardText(settings.fileName) + " is " +
                              std::string(input->what));
      report.more("a run skips it (\"" + boardText(settings.fileName) + " <-- IS " +
                  upperCased(input->what) + " - SKIPPING\") and writes the other outputs;");
      report.more(fix);
      continue;
    }
    if (const OutputTarget target = outputTarget(host, settings.fileName);
        target != OutputTarget::Free) {
      report.addPassedFailure(label + " " + boardText(settings.fileName) + " is " +
                              targetWords(target));
      report.more("a run skips it (\"" + boardText(settings.fileName) + " <-- " +
                  std::string(skippedTargetText(target)) +
                  " - SKIPPING\") and writes the other outputs;");
      report.more(fix + ", or delete the file once if it may go");
      continue;
    }
    if (showGluedSwitches(report, host, label, entry)) continue;
    showUnknownSwitches(report, label, entry);
    showFormSwitches(report, label, entry, settings);
    const FileLook look = lookAtFile(report, host, label, settings.fileName,
                                     isExtra(settings) ? Use::Extra : Use::Replace);
    report.more(switchesText(settings));
    if (settings.content == OutputContent::Stats && config.callLogPath.empty())
      report.add(Verdict::Warn, label +
                                    ": /STATS counts the calls of the call log, and no "
                                    "CALLLOG= names one: it shows no call");
    if (settings.content == OutputContent::Today && config.callLogPath.empty())
      report.add(Verdict::Warn, label +
                                    ": /TODAY lists the calls of the call log, and no CALLLOG= "
                                    "names one: it shows no call");
    showPlannedOutput(report, host, config, plan, output, look);
    if (!look.reachable) continue;
    const auto [first, isNew] = written.emplace(look.hostPath, i);
    if (isNew) continue;
    report.add(Verdict::Warn,
               label + " names the same file as bulletin #" + std::to_string(first->second));
    report.more("only the last of them is left after a run: give each its own name");
  }
}

}  // namespace kestrel
