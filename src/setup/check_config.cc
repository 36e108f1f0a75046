#include "setup/check_config.h"

#include <string>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/run_failure.h"
#include "host/screen.h"
#include "host/text_lines.h"
#include "outputs/bulletin_frame.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "services/service_failure.h"
#include "setup/board_names.h"
#include "setup/check_report.h"
#include "setup/quiet_host.h"

namespace kestrel {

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
    loaded.fault = e.fault;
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
    if (loaded.fault == ConfigFault::NodeInfoMissing && loaded.nodeInfoLine) {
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

}  // namespace kestrel
