#include "setup/check_setup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "callers/caller_format.h"
#include "callers/caller_history.h"
#include "callers/history_line.h"
#include "callers/node_info.h"
#include "callers/node_record.h"
#include "config/config.h"
#include "config/load_config.h"
#include "console/console.h"
#include "errors/failure_report.h"
#include "host/ascii_text.h"
#include "host/clock.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/files.h"
#include "host/host.h"
#include "host/likely_name.h"
#include "host/lock_file.h"
#include "host/process_identity.h"
#include "host/run_failure.h"
#include "host/screen.h"
#include "host/standard_output.h"
#include "host/text_lines.h"
#include "outputs/bulletin_writer.h"
#include "outputs/output_spec.h"
#include "outputs/own_inputs.h"
#include "run/node_lock.h"
#include "run/program.h"
#include "run/startup.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "services/service_failure.h"
#include "setup/board_names.h"
#include "setup/check_report.h"
#include "setup/quiet_host.h"
#include "setup/show_bulletin.h"

namespace kestrel {

namespace {

/// What a run does with a file.
enum class Use {
  Read,         ///< reads it; it must be there (NODEINFO.DAT)
  ReadReplace,  ///< reads it when there, then replaces it (the save file)
  Replace,      ///< replaces it: temporary file beside it, then a rename
  Lock,         ///< creates and deletes it (the lock file)
  Append,       ///< appends to it after a failure (the error log)
};

struct FileLook {
  bool reachable = false;  ///< the name leads to a place on the host
  bool usable = false;     ///< a run can use it the way it needs to
  bool exists = false;
  bool readable = false;  ///< a regular file this process may read
  std::string hostPath;
};

std::string sizeText(std::int64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// One file a run uses: its DOS name, host path, whether it is there, and
// whether it can be read or written the way the run does it.
FileLook lookAtFile(CheckReport& report, Host& host, std::string_view label,
                    std::string_view dosName, Use use) {
  FileLook look;
  const ResolvedName r = resolveDosName(host, dosName);
  const std::string title = std::string(label) + " " + boardText(dosName);
  // A missing error log costs only its entry; anything else stops the run.
  const Verdict fault = use == Use::Append ? Verdict::Warn : Verdict::Fail;
  if (r.err) {
    report.add(fault, title);
    report.more(whyUnreachable(host, dosName, r));
    return look;
  }
  look.reachable = true;
  look.hostPath = r.hostPath;
  const PathStatus s = pathStatus(host, r.hostPath);
  look.exists = s.exists();
  const std::string where = hostText(r.hostPath) + ": ";
  if (s.exists() && !s.isRegular) {
    report.add(fault, title);
    report.more(where + (s.isDirectory ? "a directory" : "not a regular file") +
                ", where the run needs a file: remove it or name another file");
    return look;
  }
  if (use == Use::Read) {
    if (!s.exists()) {
      report.add(fault, title);
      report.more(where + "does not exist");
      if (const std::string fix = mappingFix(host, dosName, true); !fix.empty())
        report.more("fix: " + fix);
    } else if (int err = accessError(host, r.hostPath, false)) {
      report.add(fault, title);
      report.more(where + "cannot be read: " + errnoText(err));
    } else {
      look.readable = true;
      report.add(Verdict::Ok, title);
      report.more(where + "readable, " + sizeText(s.size));
    }
    return look;
  }
  std::string state = s.exists() ? "exists, " + sizeText(s.size) : "not there yet";
  if (use == Use::ReadReplace && s.exists()) {
    if (int err = accessError(host, r.hostPath, false)) {
      report.add(fault, title);
      report.more(where + "cannot be read: " + errnoText(err));
      return look;
    }
    look.readable = true;
  }
  // Appending writes the file itself; everything else writes a new file in
  // its directory (a temporary one renamed over the old, or the lock).
  const bool inFile = use == Use::Append && s.exists();
  const std::string target = inFile ? r.hostPath : r.hostDir;
  if (int err = accessError(host, target, true)) {
    report.add(fault, title);
    report.more(where + state + "; " + (inFile ? "it" : "its directory " + hostText(r.hostDir)) +
                " cannot be written: " + errnoText(err));
    return look;
  }
  look.usable = true;
  report.add(Verdict::Ok, title);
  report.more(where + state + "; " + (inFile ? "it" : "its directory") + " can be written");
  return look;
}

// --- The node --------------------------------------------------------------

// The node number as a run finds it, with where it came from. Nothing when
// a run would end finding it (a DOOR.SYS of fewer than four lines).
std::optional<int> checkNode(CheckReport& report, Host& host) {
  report.section("Node");
  const auto fromEnvironment = host.environment(kNodeVariable);
  const bool fromDoorSys = !(fromEnvironment && nodeCandidate(*fromEnvironment));
  int node = 1;
  try {
    node = determineNodeNumber(host);
  } catch (const RunFailure& f) {
    report.add(Verdict::Fail, "DOOR.SYS is read for the node number, and a run fails on it");
    if (f.number == kFailPastEnd)
      report.more("it ends before the line that holds the node number (TRACEBACK" +
                  numberText(kFailPastEnd) + "): set WCNODEID or fix DOOR.SYS");
    else
      report.more("TRACEBACK" + numberText(f.number));
    if (const std::string why = refusedEntry(host, "DOOR.SYS"); !why.empty()) report.more(why);
    return std::nullopt;
  }
  const std::string shown = "node " + std::to_string(node);
  if (!fromDoorSys) {
    report.add(Verdict::Ok, shown + ", from WCNODEID=" + hostText(*fromEnvironment));
    return node;
  }
  if (EntryExists(host, "DOOR.SYS")) {
    report.add(node == 1 ? Verdict::Warn : Verdict::Ok, shown + ", from line 4 of DOOR.SYS");
    if (node == 1) report.more("unless line 4 holds 1, it holds no node 1 to 255: node 1 is taken");
  } else {
    report.add(Verdict::Warn, shown + ": WCNODEID gives no node 1 to 255 and there is no DOOR.SYS");
    report.more("set WCNODEID to the node's number, as the board does");
  }
  if (fromEnvironment && !fromEnvironment->empty())
    report.more("WCNODEID=" + hostText(*fromEnvironment) + " is not a node number 1 to 255");
  return node;
}

// --- Drives ----------------------------------------------------------------

void checkDrives(CheckReport& report, Host& host) {
  report.section("Drives");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = driveVariable(letter);
    const auto mapped = host.environment(variable);
    const bool set = mapped && !mapped->empty();
    // The run reads the variable in capitals only, as the shell keeps it.
    std::string small = variable;
    small.back() = static_cast<char>(small.back() - 'A' + 'a');
    if (const auto value = host.environment(small); value && !set) {
      report.add(
          Verdict::Warn,
          small + " is set, in small letters: a run reads only " + variable +
              (letter == 'C' ? "" : ", so drive " + std::string(1, letter) + ": is not mapped"));
      report.more("fix: " + variable + "=" + hostText(*value));
    }
    if (!set && letter != 'C') continue;
    const ResolvedName root = resolveDosName(host, std::string(1, letter) + ":\\");
    const std::string text =
        std::string(1, letter) + ": is " + hostText(root.hostPath) +
        (set ? " (" + variable + ")"
             : ", the directory kestrel started in (" + driveVariable('C') + " is unset)");
    const PathStatus s = pathStatus(host, root.hostPath);
    report.add(s.isDirectory ? Verdict::Note : Verdict::Warn, text);
    if (!s.isDirectory)
      report.more("that directory does not exist: names on this drive lead nowhere");
  }
  const std::string current =
      std::string(1, currentDrive(host)) + ":\\" + currentDosDirectory(host);
  report.add(Verdict::Note, "current directory " + boardText(current) + " (" +
                                hostText(host.workingDirectory()) + ")");
}

// --- KESTREL.CFG -----------------------------------------------------------

struct LoadedConfig {
  std::string dosName;   ///< the name a run finds ("" when none is found)
  std::string hostPath;  ///< where that name leads
  std::optional<Config> config;
  std::string ending;  ///< how a run ends instead, when there is no config (UTF-8)
  ConfigNotes notes;
  std::string refused;  ///< why the run's opener refuses the file, or ""
  std::string error;    ///< the configuration error's message, when a run ends with one
  std::optional<std::string> nodeInfoLine;  ///< the NODEINFO= line a run takes
};

// KESTREL.CFG found, read and checked by the run's own code, on a screen
// that is only a model and a host that does not wait; then read once more
// for the notes on the lines a run passes over.
LoadedConfig loadConfigAsARun(Host& host) {
  QuietHost quiet(host);
  Screen screen;
  Console console(quiet, screen);
  LoadedConfig loaded;
  try {
    ServiceTally search;
    loaded.dosName = locateConfig(quiet, search);
    ServiceTally services;
    loaded.config = LoadConfig(console, quiet, services);
  } catch (const ConfigurationError& e) {
    loaded.ending = "a run ends here with \"ERROR!  " + boardText(e.message) + "\"";
    loaded.error = e.message;
  } catch (const ServiceFailure& e) {
    loaded.ending = "a run ends here with \"ECode error:" + numberText(e.eCode) + "\"";
  } catch (const RunFailure& f) {
    loaded.ending = "a run ends here with a failure report, TRACEBACK" + numberText(f.number);
  }
  if (loaded.dosName.empty()) return loaded;
  loaded.hostPath = resolveDosName(host, loaded.dosName).hostPath;
  loaded.refused = refusedEntry(host, loaded.dosName);
  if (!loaded.refused.empty()) return loaded;
  try {
    // Read a piece at a time, as a run reads it: the file's size costs no memory.
    TextLines text(host, loaded.dosName);
    loaded.nodeInfoLine = readConfigLinesNoted(text, loaded.notes).nodeInfo;
  } catch (const RunFailure&) {
    // Unreadable: the ending above says so.
  }
  return loaded;
}

void showConfigFile(CheckReport& report, Host& host, const LoadedConfig& loaded) {
  report.section("KESTREL.CFG");
  if (!loaded.dosName.empty()) {
    const std::string full = dosNameOf(host, loaded.hostPath);
    std::string text = boardText(loaded.dosName);
    if (loaded.dosName == kConfigName) text += " in the current directory";
    if (!full.empty() && full != loaded.dosName) text += ", " + boardText(full);
    report.add(loaded.refused.empty() ? Verdict::Ok : Verdict::Fail,
               text + " (" + hostText(loaded.hostPath) + ")");
  }
  if (!loaded.config) {
    report.add(Verdict::Fail, loaded.ending);
    if (!loaded.refused.empty()) report.more(loaded.refused);
    if (loaded.error == kNodeInfoMissingMessage && loaded.nodeInfoLine) {
      // The name the run looked for, where it looked, and the mapping that
      // would find it.
      const std::string name = trimmed(*loaded.nodeInfoLine).substr(9);
      report.more("NODEINFO=" + boardText(name) + " was looked for at " +
                  hostText(triedPath(host, name)));
      if (const std::string fix = mappingFix(host, name, true); !fix.empty())
        report.more("fix: " + fix);
    }
    if (loaded.dosName.empty())
      report.more("KESTREL.CFG is neither in the current directory nor in a directory of PATH");
  }
  for (const ConfigNote& note : loaded.notes.kept) {
    const std::string where = note.line > 0 ? "line " + std::to_string(note.line) : "the file";
    report.add(Verdict::Warn, where + ": " + boardText(note.reason));
    if (!note.fix.empty()) report.more("fix: " + boardText(note.fix));
  }
  if (loaded.notes.dropped > 0) {
    report.add(Verdict::Warn, std::to_string(loaded.notes.dropped) +
                                  " more lines that a run ignores or lets a later line replace");
    report.more("only the first " + std::to_string(ConfigNotes::kKeptNotes) +
                " are shown: fix them and check again");
  }
}

std::string switchesText(const OutputSpec& settings) {
  std::string text;
  if (settings.stats) {
    text = "the usage statistics of the last " + std::to_string(settings.days) + " days";
    if (settings.form == OutputForm::Html) return text + " as a web page (/STATS /HTML)";
    if (settings.form == OutputForm::Json) return text + " as a JSON document (/STATS /JSON)";
    text += " as a bulletin";
    if (settings.color) text += ", colour codes";
    if (settings.clearScreen) text += ", cleared screen";
    if (settings.showNode) text += ", calls per node";
    return text;
  }
  if (settings.form == OutputForm::Html)
    text += "a web page (/HTML, in the colour bulletin's colours), ";
  if (settings.form == OutputForm::Json) text += "a JSON document (/JSON), ";
  if (settings.collapseMinutes > 0)
    text += "a caller's calls less than " + std::to_string(settings.collapseMinutes) +
            " minutes apart shown once, ";
  if (settings.form != OutputForm::Bulletin) {
    if (settings.showNode && settings.form == OutputForm::Html) text += "node column, ";
    return text + std::to_string(settings.count) + " callers";
  }
  if (settings.color) text += "colour codes, ";
  if (settings.clearScreen) text += "cleared screen, ";
  if (settings.showNode) text += "node column, ";
  return text + std::to_string(settings.count) + " callers";
}

void showSettings(CheckReport& report, const Config& config) {
  report.section("Settings, as a run uses them");
  report.add(Verdict::Note, "BBSNAME=   " + boardText(config.bbsName));
  if (boxIndent(config.bbsName) == 0)
    report.more("too long to centre its box: the box of each bulletin starts at column 1");
  report.add(Verdict::Note, "NODEINFO=  " + boardText(config.nodeInfoPath));
  report.add(Verdict::Note, "SAVEFILE=  " + boardText(config.saveFilePath));
  report.add(Verdict::Note, "EXCLUDE=   " + (config.excludeText.empty()
                                                 ? std::string("(nobody is excluded by name)")
                                                 : boardText(config.excludeText)));
  const std::string bypass = trimmed(config.bypassList);
  report.add(Verdict::Note, "BYPASS=    " + (bypass.empty() ? std::string("(no security level)")
                                                            : boardText(bypass)));
  if (config.translationCount == 0) report.add(Verdict::Note, "TRANSLATE= (no rate translated)");
  for (int i = 0; i < config.translationCount; ++i) {
    const BaudTranslation& t = config.translations[i];
    report.add(Verdict::Note, "TRANSLATE= " + std::to_string(t.fromBaud) + " is shown as " +
                                  (t.label.empty() ? std::to_string(t.toBaud)
                                                   : "the label " + boardText(t.label) +
                                                         " (an older KESTREL drops this pair)"));
  }
  report.add(Verdict::Note,
             "CALLLOG=   " + (config.callLogPath.empty() ? std::string("(no call log)")
                                                         : boardText(config.callLogPath)));
  if (config.outputCount == 0) report.add(Verdict::Note, "WRITE=     (only the save file)");
}

// --- Node records, history, lock ------------------------------------------

// This node's record, read as a run reads it. Gives the call it holds.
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
  // kestrel-watch reads the caller's name from this line for its log: keep
  // "it holds a call of NAME from " as it is.
  report.more("it holds a call of " + boardText(trimmedRight(call->name)) + " from " +
              boardText(trimmedRight(call->location)) + ", " + boardText(trimmed(call->baud)) +
              ", " + boardText(call->date) + " " + boardText(trimmed(call->time)));
  if (checkExclusions(*call, config.excludeText, config.bypassList))
    report.more("EXCLUDE= or BYPASS= leaves that call out: a run now changes no file");
  return call;
}

// Whether text[at, at + length) stands between separators (the ends of the
// text, blanks, commas, semicolons) rather than inside a longer word.
bool isWordAt(std::string_view text, std::size_t at, std::size_t length) {
  auto separates = [&](std::size_t i) {
    return i >= text.size() || text[i] == ' ' || text[i] == ',' || text[i] == ';';
  };
  return (at == 0 || separates(at - 1)) && separates(at + length);
}

// The stored calls of the save file as a run reads them, and whether the
// call on record now is among the nine newest.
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

void checkLock(CheckReport& report, Host& host) {
  report.section("Lock file");
  const FileLook look = lookAtFile(report, host, "lock file", kLockFilePath, Use::Lock);
  if (!look.exists) return;
  const FindEntryResult lock = FindEntry(host, kLockFilePath);
  if (lock.eCode != 0) return;
  const LocalTime now = localNow(host);
  const int distance = minuteDistance(lock.minute, now.minute);
  const std::string when =
      "present, last changed at " +
      timeOfDayText({.hour = lock.hour, .minute = lock.minute, .second = lock.second}) + ", now " +
      timeOfDayText(now) + ": " + std::to_string(distance) +
      (distance == 1 ? " minute" : " minutes") + " apart (minutes only, around the hour)";
  // Its holder, as a run tells it: the proof a KESTREL run of this machine
  // keeps while it works, or none (an empty file: a DOS node, an older
  // KESTREL), when only the age can tell.
  Holder holder = Holder::Unknown;
  try {
    if (const std::optional<LockSeen> seen = lookAtLock(host, kLockFilePath)) holder = seen->holder;
  } catch (const RunFailure&) {
  }
  if (lockLeftBehind(holder, lock.minute, now.minute)) {
    report.add(Verdict::Note, when);
    report.more(holder == Holder::Dead
                    ? "its run has ended (no process holds its proof): a run takes it over at once"
                    : "stale: a run takes it over at once");
  } else {
    report.add(Verdict::Warn, when);
    if (holder == Holder::Alive)
      report.more("held by a KESTREL run at work on this machine (its proof is held)");
    report.more("fresh: a run now waits for it, " + std::to_string(kLockRetryLimit) + " tries of " +
                std::to_string(kLockPauseSeconds) + " seconds, then gives up its call;");
    report.more("if no node is running kestrel, delete it (" + hostText(look.hostPath) + ")");
  }
  // Another process's lock on the file, in the guard's place, makes a run
  // give up its call after one try.
  const GuardHolder guard = guardHolder(host, kLockFilePath);
  if (guard.held) {
    report.add(Verdict::Warn,
               "another process holds a lock on " + std::string(kLockFilePath) +
                   (guard.pid ? " (process " + std::to_string(guard.pid) + ")" : std::string()));
    report.more("a run waits one try of " + std::to_string(kLockPauseSeconds) +
                " seconds for it, then gives up its call (status 2);");
    report.more("end that process or have it let go of the file");
  }
}

// --- Outputs ---------------------------------------------------------------

// What a run now writes, decided by the run's own history phase on a model
// screen: the history its outputs are built from, or why it writes none.
struct WritePlan {
  std::optional<CallerHistory> history;
  bool onlyDiffering = false;  ///< the call is recorded: only outputs that differ are rewritten
  std::string none;            ///< why a run now writes no output
};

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
                       const OutputSpec& settings, const FileLook& look) {
  if (!plan.history || !look.usable) return;
  const std::string& name = settings.fileName;
  const std::string shortName = boardText(name.substr(name.find_last_of('\\') + 1));
  if (!look.exists) {
    report.more("would create " + shortName);
    return;
  }
  // The run's own comparison: the one that tells a run which outputs of a
  // recorded call to rewrite.
  const std::string bytes =
      settings.stats ? statsOutputText(host, config, settings)
      : needsContext(settings)
          ? outputText(settings, config.bbsName, *plan.history, outputContext(host, config))
          : bulletinText(settings, config.bbsName, *plan.history);
  if (!fileHolds(host, name, bytes)) {
    report.more("would rewrite " + shortName + " (differs)");
  } else {
    report.more(plan.onlyDiffering ? "holds what a run would write: left as it is"
                                   : "would rewrite " + shortName + " with the same bytes");
  }
}

// The words after "/" in a WRITE= entry that are no switch of the writer's
// table: a warning each, with the switch probably meant.
void showUnknownSwitches(CheckReport& report, const std::string& label, const std::string& entry) {
  const std::size_t blank = entry.find(' ');
  if (blank == std::string::npos) return;
  const std::string text = upperCased(entry);
  for (std::size_t at = text.find('/', blank); at != std::string::npos;
       at = text.find('/', at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at);
    if (std::any_of(kOutputSwitches.begin(), kOutputSwitches.end(),
                    [&](std::string_view known) { return rest.starts_with(known); }))
      continue;
    std::size_t end = rest.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1);
    if (end != std::string_view::npos && rest[end] == '=') ++end;
    const std::string word(rest.substr(0, end));
    const std::string_view meant = likelyName(word, kOutputSwitches);
    report.add(Verdict::Warn, label + ": " + boardText(word) + " is no switch; a run ignores it");
    if (!meant.empty()) {
      std::string fixed = entry;
      fixed.replace(at, word.size(), meant);
      report.more(std::string(meant) + " is probably meant: WRITE=" + boardText(fixed));
    }
  }
}

// A WRITE= entry with switches and no blank before them: a run takes the
// switches as part of the name.
bool showGluedSwitches(CheckReport& report, const std::string& label, const std::string& entry) {
  const std::size_t slash = entry.find('/');
  if (entry.find(' ') != std::string::npos || slash == std::string::npos) return false;
  report.add(Verdict::Fail, label + " " + boardText(entry));
  report.more("no blank before the switches: a run takes \"" + boardText(entry.substr(slash)) +
              "\" as part of the file name, and fails writing it");
  report.more("fix: WRITE=" + boardText(entry.substr(0, slash)) + " " +
              boardText(entry.substr(slash)));
  return true;
}

void checkFiles(CheckReport& report, Host& host, const Config& config, int node) {
  report.section("Files a run reads and writes");
  const FileLook nodeInfo =
      lookAtFile(report, host, "node information", config.nodeInfoPath, Use::Read);
  std::optional<CallerRecord> call;
  if (nodeInfo.readable) call = checkNodeRecord(report, host, config, nodeInfo, node);

  const FileLook save =
      lookAtFile(report, host, "save file", config.saveFilePath, Use::ReadReplace);
  if (save.readable) checkStoredCalls(report, host, config, call);
  const WritePlan plan = save.usable ? planWrites(host, config, call) : WritePlan{};
  if (!plan.none.empty()) report.add(Verdict::Note, plan.none);
  showPlannedOutput(report, host, config, plan, outputSpecFor(config.saveFilePath, 0), save);

  const std::vector<RunInput> inputs = runInputs(config);
  std::map<std::string, int> written;  // host path -> the entry that writes it
  for (int i = 1; i <= config.outputCount; ++i) {
    const std::string label = "bulletin #" + std::to_string(i);
    const std::string& entry = config.outputs[i];
    if (entry.empty()) {
      report.add(Verdict::Warn, label + " is skipped: its WRITE= name does not begin with a drive");
      report.more("write the full name, such as C:\\WC\\BULL\\LASTCALL.BBS");
      continue;
    }
    OutputSpec settings;
    try {
      settings = outputSpecFor(entry, i);
    } catch (const RunFailure&) {
      report.add(Verdict::Fail, label + " " + boardText(entry));
      report.more(
          "its /COUNT=, /DAYS= or /COLLAPSE= number is too large: a run fails there "
          "(TRACEBACK" +
          numberText(kFailOverflow) + "); use 1 to " + std::to_string(kMaxListed) +
          " callers, 1 to " + std::to_string(kMaxStatsDays) + " days and a window in minutes");
      continue;
    }
    if (const RunInput* input = inputUnderOutput(host, config, i, inputs)) {
      report.add(Verdict::Fail,
                 label + " " + boardText(settings.fileName) + " is " + std::string(input->what));
      report.more("a run skips it (\"" + boardText(settings.fileName) + " <-- IS " +
                  upperCased(input->what) + " - SKIPPING\") and writes the other outputs;");
      report.more("fix: name a bulletin of its own, such as WRITE=C:\\WC\\BULL\\LAST" +
                  std::to_string(i) + ".BBS");
      continue;
    }
    if (showGluedSwitches(report, label, entry)) continue;
    showUnknownSwitches(report, label, entry);
    const FileLook look = lookAtFile(report, host, label, settings.fileName, Use::Replace);
    report.more(switchesText(settings));
    if (settings.stats && config.callLogPath.empty())
      report.add(Verdict::Warn, label +
                                    ": /STATS counts the calls of the call log, and no "
                                    "CALLLOG= names one: it shows no call");
    showPlannedOutput(report, host, config, plan, settings, look);
    if (!look.reachable) continue;
    const auto [first, isNew] = written.emplace(look.hostPath, i);
    if (isNew) continue;
    report.add(Verdict::Warn,
               label + " names the same file as bulletin #" + std::to_string(first->second));
    report.more("only the last of them is left after a run: give each its own name");
  }
  lookAtFile(report, host, "error log", kErrorLogName, Use::Append);
  if (!config.callLogPath.empty())
    lookAtFile(report, host, "call log", config.callLogPath, Use::Append);
}

}  // namespace

// The user and group the check runs as: the permission tests hold for
// them only, so they should be the board's.
void checkIdentity(CheckReport& report) {
  report.section("Checked as");
  const ProcessIdentity id = processIdentity();
  auto named = [](const std::string& name, unsigned number, const char* kind) {
    return (name.empty() ? std::string("#") + std::to_string(number) : hostText(name)) + " (" +
           kind + " " + std::to_string(number) + ")";
  };
  const std::string who =
      "user " + named(id.user, id.uid, "uid") + ", group " + named(id.group, id.gid, "gid");
  if (id.uid == 0) {
    report.add(Verdict::Warn, who);
    report.more("root may read and write anything: the board's user may still be refused;");
    report.more("check as the user that runs the nodes, such as: sudo -u bbs kestrel --check");
  } else {
    report.add(Verdict::Note, who + ": the permissions below hold for this user");
  }
}

CheckOutcome checkSetup(Host& host, bool colour) {
  CheckReport report;
  checkIdentity(report);
  const std::optional<int> node = checkNode(report, host);
  checkDrives(report, host);
  const LoadedConfig loaded = loadConfigAsARun(host);
  showConfigFile(report, host, loaded);
  if (loaded.config) {
    showSettings(report, *loaded.config);
    checkFiles(report, host, *loaded.config, node.value_or(1));
  }
  checkLock(report, host);

  report.section("Result");
  const std::string who = node ? "a run on node " + std::to_string(*node) : "a run";
  if (report.failures() == 0) {
    report.add(Verdict::Ok, who + " would get as far as writing its outputs");
  } else {
    report.add(Verdict::Fail, who + " would not get as far as writing its outputs (" +
                                  std::to_string(report.failures()) +
                                  (report.failures() == 1 ? " fault" : " faults") + " above)");
  }
  return {report.text(colour), report.failures() == 0 ? 0 : 1};
}

int runCheck(Host& host) {
  const CheckOutcome outcome = checkSetup(host, styleForStandardOutput(host) == ShowStyle::Colour);
  writeStandardOutput(outcome.text);
  return outcome.status;
}

}  // namespace kestrel
