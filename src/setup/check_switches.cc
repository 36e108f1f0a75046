#include "setup/check_switches.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/ascii_text.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/host.h"
#include "host/likely_name.h"
#include "outputs/forms.h"
#include "outputs/output_spec.h"
#include "setup/board_names.h"
#include "setup/check_report.h"

namespace kestrel {

// What an entry's row and switches make of it, in the table's words.
std::string switchesText(const OutputSpec& settings) {
  const FormRow& row = formRow(settings);
  const bool colour = settings.color && (row.takes & kTakesColour);
  const bool cleared = settings.clearScreen && (row.takes & kTakesClearScreen);
  const bool node = settings.showNode && (row.takes & kTakesShowNode);
  std::string text;
  if (settings.content == OutputContent::Today) {
    text = "today's and yesterday's callers " + std::string(row.words);
    if (row.form != OutputForm::Bulletin) text += " (" + std::string(row.switches) + ")";
    if (colour) text += ", colour codes";
    if (cleared) text += ", cleared screen";
    if (node) text += ", node column";
    return text + ", at most " + std::to_string(settings.count) + " a day";
  }
  if (settings.content == OutputContent::Stats) {
    text = "the usage statistics of the last " + std::to_string(settings.days) + " days " +
           std::string(row.words);
    if (row.form != OutputForm::Bulletin) return text + " (" + std::string(row.switches) + ")";
    if (colour) text += ", colour codes";
    if (cleared) text += ", cleared screen";
    if (node) text += ", calls per node";
    return text;
  }
  if (settings.content == OutputContent::Interbbs) {
    text = "the InterBBS last callers " + std::string(row.words);
    if (row.form != OutputForm::Bulletin) text += " (" + std::string(row.switches) + ")";
    if (colour) text += ", colour codes";
    if (cleared) text += ", cleared screen";
    return text + ", at most " + std::to_string(settings.count) + " posts";
  }
  if (!row.words.empty()) text += std::string(row.words) + ", ";
  if (settings.collapseMinutes > 0)
    text += "a caller's calls less than " + std::to_string(settings.collapseMinutes) +
            " minutes apart shown once, ";
  if (colour) text += "colour codes, ";
  if (cleared) text += "cleared screen, ";
  if (node) text += "node column, ";
  return text + std::to_string(settings.count) + " callers";
}

// More than one form switch in an entry: the first one written counts,
// for every content.
void showFormSwitches(CheckReport& report, const std::string& label, const std::string& entry,
                      const OutputSpec& settings) {
  const std::string text = upperCased(entry);
  const std::size_t blank = text.find(' ');
  std::vector<std::string_view> ignored;
  std::string_view counted;
  for (const FormSwitch& s : kFormSwitches) {
    if (text.find(s.name, blank) == std::string::npos) continue;
    if (s.form == settings.form)
      counted = s.name;
    else
      ignored.push_back(s.name);
  }
  // A form the content has no row for: the content's bulletin is written.
  if (const FormRow& row = formRow(settings); !counted.empty() && row.form != settings.form)
    report.add(Verdict::Warn, label + ": " + std::string(counted) +
                                  " is ignored: " + std::string(row.switches) +
                                  " has no such form, so a run " + "writes it as a bulletin");
  for (const std::string_view name : ignored)
    report.add(Verdict::Warn, label + ": " + std::string(name) +
                                  " is ignored: " + std::string(counted) +
                                  " comes first, and the first form switch written counts");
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
bool showGluedSwitches(CheckReport& report, Host& host, const std::string& label,
                       const std::string& entry) {
  const std::size_t slash = entry.find('/');
  if (entry.find(' ') != std::string::npos || slash == std::string::npos) return false;
  // The "/" separates names as "\" does: with a directory of the name
  // before it, the run writes a file of that name inside it.
  const ResolvedName r = resolveDosName(host, entry);
  if (!r.err && pathStatus(host, r.hostDir).isDirectory) {
    report.add(Verdict::Warn, label + " " + boardText(entry));
    report.more("no blank before the switches: a run takes \"" + boardText(entry.substr(slash)) +
                "\" as part of the name and writes " + hostText(r.hostPath) +
                ", without the switches");
  } else {
    report.add(Verdict::Fail, label + " " + boardText(entry));
    report.more("no blank before the switches: a run takes \"" + boardText(entry.substr(slash)) +
                "\" as part of the file name, and fails writing it");
  }
  report.more("fix: WRITE=" + boardText(entry.substr(0, slash)) + " " +
              boardText(entry.substr(slash)));
  return true;
}

}  // namespace kestrel
