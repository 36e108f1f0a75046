#include "run/forget.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callers/caller_history.h"
#include "callers/forget_calls.h"
#include "callers/forgotten_names.h"
#include "callers/log_backlog.h"
#include "console/console.h"
#include "host/dos_names.h"
#include "host/files.h"
#include "host/rename_journal.h"
#include "host/run_failure.h"
#include "host/temporaries.h"
#include "interbbs/area_reading.h"
#include "interbbs/received_store.h"
#include "outputs/entries.h"
#include "outputs/output_bytes.h"
#include "outputs/sources.h"
#include "outputs/writer.h"
#include "run/exits.h"
#include "run/program.h"
#include "run/rebuild.h"
#include "run/run_metrics.h"
#include "run/run_state.h"
#include "services/dos_services.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

/// What a forgetting run cannot take back, listed after what it did.
constexpr const char* kCannotRecall[] = {
    "cannot recall: bulletins, pages and documents that callers or other sites have already "
    "fetched",
    "cannot recall: InterBBS posts of the last callers already sent to other boards, or left "
    "for the mailer",
    "cannot recall: journal or watcher log lines that named the caller, and backups of the board",
    "a new call of this name is logged again (EXCLUDE= keeps it out), but never posted to "
    "InterBBS",
};

std::string directoryOf(const std::string& hostPath) {
  return hostPath.substr(0, hostPath.rfind('/') + 1);
}

/// Whether the list renames only this run's kind of temporary files over
/// the save file, the call log, its backlog or the InterBBS callers, each
/// in its target's own directory.
bool renamesOnlyOwnFiles(Run& run, const std::vector<PendingRename>& renames) {
  std::vector<std::string> targets = {resolveDosName(run.host, run.config.saveFilePath).hostPath};
  if (!run.config.callLogPath.empty()) {
    targets.push_back(resolveDosName(run.host, run.config.callLogPath).hostPath);
    targets.push_back(resolveDosName(run.host, backlogName(run.config.saveFilePath)).hostPath);
  }
  targets.push_back(resolveDosName(run.host, storeName(run.config.saveFilePath)).hostPath);
  targets.push_back(resolveDosName(run.host, forgottenNamesName(run.config.saveFilePath)).hostPath);
  for (const PendingRename& r : renames) {
    bool known = false;
    for (const std::string& target : targets) known = known || r.target == target;
    const std::string dir = directoryOf(r.target);
    const std::string name = r.temporary.substr(std::min(r.temporary.size(), dir.size()));
    if (!known || !r.temporary.starts_with(dir) || name.find('/') != std::string::npos ||
        !name.starts_with(".kestrel-") || !name.ends_with(".tmp"))
      return false;
  }
  return !renames.empty();
}

std::string callsText(int count) {
  return numberText(count) + (count == 1 ? " call" : " calls");
}

PendingRename pendingFor(ReplacedFile& file) {
  const ReplacedFile::Kept kept = file.keep();
  return {kept.temporary, kept.target};
}

}  // namespace

std::string forgetJournalName() {
  return std::string(kForgetJournalPath);
}

bool completePendingForget(Run& run) {
  const std::string journal = forgetJournalName();
  const std::optional<std::vector<PendingRename>> renames = readRenameJournal(run.host, journal);
  if (!renames || !renamesOnlyOwnFiles(run, *renames)) return false;
  for (const PendingRename& r : *renames) completeRename(run.host, r);
  rebuildOutputs(run);
  removeRenameJournal(run.host, journal);
  return true;
}

void sweepJournalTemporaries(Run& run) {
  removeLeftTemporaries(run.host, {forgetJournalName()}, kLeftTemporaryAgeSeconds);
}

void forgetPhases(Run& run) {
  lockPhase(run);
  completePendingForget(run);
  sweepJournalTemporaries(run);
  Console& console = run.console;
  console.setColour(15, 0);
  console.showCentredAt(kStatusRow, "Forgetting a caller's calls.");
  Host& host = run.host;
  const Config& config = run.config;
  const std::string& name = run.forgetName;

  // The board's memory of forgotten names, read before anything changes: a
  // file there that is not a whole memory of KESTREL's is never replaced.
  const std::string memoryName = forgottenNamesName(config.saveFilePath);
  const ForgottenFile memoryFile = loadForgotten(host, memoryName);
  if (memoryFile.exists && !memoryFile.memory) raiseFailure(kFailPathAccess);
  ForgottenNames memory = memoryFile.memory ? *memoryFile.memory : newForgotten(host);
  const bool remembered = rememberForgotten(memory, name);

  std::vector<PendingRename> renames;
  if (remembered) {
    ReplacedFile file(host, memoryName, true);
    file.write(forgottenText(memory));
    renames.push_back(pendingFor(file));
  }
  int fromHistory = 0;
  if (!config.saveFileMissing) {
    CallerHistory history = recordedHistory(host, config.saveFilePath);
    fromHistory = forgetInHistory(history, name);
    if (fromHistory > 0) {
      ReplacedFile file(host, config.saveFilePath, true);
      const std::vector<OutputEntry> entries = outputEntries(config);
      OutputSources sources(host, config, history, entries);
      file.write(outputBytes(entries[0], config, sources));
      renames.push_back(pendingFor(file));
    }
  }
  // The call log and, while the log could not be written, the calls
  // waiting for it beside the save file: both in the log's form.
  auto forgetInLog = [&](const std::string& dosName, bool isCallLog) {
    if (forgetInCallLog(host, dosName, name, nullptr).removed == 0) return 0;
    ReplacedFile file(host, dosName, true);
    const CallLogForgetting pass = forgetInCallLog(host, dosName, name, &file);
    // The log's calls are counted already: the metrics must not count them
    // again from the new file.
    if (isCallLog) noteCallLogReplaced(run, file.identity(), pass.kept);
    renames.push_back(pendingFor(file));
    return pass.removed;
  };
  int fromLog = 0;
  if (!config.callLogPath.empty()) {
    fromLog = forgetInLog(config.callLogPath, true);
    fromLog += forgetInLog(backlogName(config.saveFilePath), false);
  }
  // The InterBBS callers heard from other boards, beside the save file:
  // the calls of that name go from the list too. The posts this board
  // sends are each call's own, once: a post already sent cannot be recalled.
  int fromInterbbs = 0;
  const std::string store = storeName(config.saveFilePath);
  if (EntryExists(host, store)) {
    ReceivedStore heard = loadStore(host, store);
    const std::size_t before = heard.calls.size();
    std::erase_if(heard.calls, [&](const ReceivedCall& call) {
      return isNameInHistory(call.fields.alias, name) || isNameInCallLog(call.fields.alias, name);
    });
    fromInterbbs = static_cast<int>(before - heard.calls.size());
    if (fromInterbbs > 0) {
      ReplacedFile file(host, store, true);
      file.write(storeText(heard));
      renames.push_back(pendingFor(file));
    }
  }
  if (!renames.empty()) {
    writeRenameJournal(host, forgetJournalName(), renames);
    for (const PendingRename& r : renames) completeRename(host, r);
  }
  run.report.push_back("removed" + callsText(fromHistory) + " from the save file " +
                       config.saveFilePath);
  if (!config.callLogPath.empty())
    run.report.push_back("removed" + callsText(fromLog) + " from the call log " +
                         config.callLogPath);
  if (EntryExists(host, store))
    run.report.push_back("removed" + callsText(fromInterbbs) + " from the InterBBS callers " +
                         store);
  run.report.push_back(std::string(remembered ? "remembered" : "already remembered") +
                       " the name, as a keyed hash, in " + memoryName +
                       ": it is never posted to InterBBS, and dropped when read");
  rebuildOutputs(run);
  if (!renames.empty()) removeRenameJournal(host, forgetJournalName());
  for (const char* line : kCannotRecall) run.report.push_back(line);

  console.clearBand(kNoticeRow, kFinalRow);
  console.setColour(15, 0);
  console.showCentredAt(kFinalRow, "Forgotten:" + callsText(fromHistory) + " in the save file," +
                                       numberText(fromLog) + " in the call log.");
  FinishRun(run, Ending::CallHandled);
}

}  // namespace kestrel
