#include "setup/check_drives.h"

#include <string>

#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/file_system.h"
#include "host/host.h"
#include "setup/board_names.h"
#include "setup/check_report.h"

namespace kestrel {

namespace {

/// The value of a "key=value" mount option, or "" when it is not there.
std::string optionValue(const std::string& options, const std::string& key) {
  std::size_t at = 0;
  while (at < options.size()) {
    std::size_t comma = options.find(',', at);
    if (comma == std::string::npos) comma = options.size();
    const std::string word = options.substr(at, comma - at);
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
    at = comma + 1;
  }
  return "";
}

/// The longest a share keeps a file's attributes, in seconds, by its
/// options; -1 when they don't say.
int attributeCacheSeconds(const std::string& options) {
  for (const char* key : {"actimeo", "acregmax"}) {
    const std::string v = optionValue(options, key);
    if (!v.empty()) return std::atoi(v.c_str());
  }
  return -1;
}

}  // namespace

void reportLockFileSystem(CheckReport& report, const FileSystemSeen& fs, bool lockDrive) {
  const std::string kind = fs.kind.empty() ? (fs.type.empty() ? "unknown" : fs.type) : fs.kind;
  std::string named = "file system " + kind;
  if (!fs.type.empty() && fs.type != kind) named += " (" + fs.type + ")";
  if (fs.shared && !fs.options.empty()) named += ", mounted " + hostText(fs.options);
  report.more(named);
  if (!lockDrive) return;
  if (!fs.shared) {
    report.more("the lock: a machine's own disk; its nodes know a gone holder at once and wake");
    report.more("the moment the lock is let go");
    return;
  }
  const std::string& o = fs.options;
  bool sound = true;
  if (fs.kind == "NFS") {
    const std::string vers = optionValue(o, "vers");
    const bool locksStayHere = hasMountOption(o, "nolock") || !optionValue(o, "local_lock").empty();
    report.more(locksStayHere || (!vers.empty() && vers[0] < '4')
                    ? "the lock: fcntl locks are not shared with other machines (NFSv3, nolock or "
                      "local_lock): another machine's lock is judged by its heartbeat alone"
                    : "the lock: NFSv4 carries fcntl locks; another machine's lock is judged by "
                      "its heartbeat (10-second lease)");
    if (hasMountOption(o, "nocto")) {
      report.add(Verdict::Warn, "nocto: another machine's heartbeat may go unseen");
      report.more("fix: mount without nocto");
      sound = false;
    }
  } else if (fs.kind == "SMB") {
    report.more(hasMountOption(o, "nobrl")
                    ? "the lock: nobrl keeps fcntl locks on this machine: another machine's lock "
                      "is judged by its heartbeat alone"
                    : "the lock: SMB carries fcntl locks; another machine's lock is judged by its "
                      "heartbeat (10-second lease)");
  } else {
    report.more("the lock: a shared or user-space file system: another machine's lock is judged");
    report.more("by its heartbeat (10-second lease); what it passes between machines is its own");
  }
  const int cache = attributeCacheSeconds(o);
  if (cache > 3) {
    report.add(Verdict::Warn, "file times cached for up to " + std::to_string(cache) +
                                  " seconds: another machine's heartbeat is seen late");
    report.more("fix: mount with actimeo=1");
    sound = false;
  }
  if (sound) report.more("for boards on several machines: mount with actimeo=1 (see the guide)");
}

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
    else
      reportLockFileSystem(report, fileSystemOf(root.hostPath), letter == 'C');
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
