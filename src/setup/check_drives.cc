#include "setup/check_drives.h"

#include <string>

#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/host.h"
#include "setup/board_names.h"
#include "setup/check_report.h"

namespace kestrel {

void checkDrives(CheckReport& report, Host& host) {
  report.section("Drives");
  const std::string cwd = host.workingDirectory();
  bool onDrive = false;  // the current directory lies on a drive that exists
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
    onDrive = onDrive || (s.isDirectory && pathWithin(cwd, root.hostPath));
    report.add(s.isDirectory ? Verdict::Note : Verdict::Warn, text);
    if (!s.isDirectory)
      report.more("that directory does not exist: names on this drive lead nowhere");
  }
  if (!onDrive) {
    // No drive holds it: a run still finds KESTREL.CFG, DOOR.SYS and
    // KESTREL.ERR there, but it has no DOS name.
    report.add(Verdict::Warn, "current directory " + hostText(cwd) + ", on no drive");
    report.more(
        "a run finds KESTREL.CFG, DOOR.SYS and KESTREL.ERR here, but no C:\\ name leads "
        "here;");
    report.more("fix: set " + driveVariable('C') +
                " to the board's root, an existing directory that holds this one");
    return;
  }
  const std::string current =
      std::string(1, currentDrive(host)) + ":\\" + currentDosDirectory(host);
  report.add(Verdict::Note, "current directory " + boardText(current) + " (" + hostText(cwd) + ")");
}

}  // namespace kestrel
