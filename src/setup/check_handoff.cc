#include "setup/check_handoff.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/directory_entries.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/host.h"
#include "host/lock_file.h"
#include "host/process_identity.h"
#include "host/program_start.h"
#include "host/run_failure.h"
#include "run/node_lock.h"
#include "run/startup.h"
#include "services/dos_services.h"
#include "services/number_text.h"
#include "settings/unit_paths.h"
#include "setup/board_names.h"
#include "setup/check_report.h"
#include "setup/file_look.h"

namespace kestrel {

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

void checkLock(CheckReport& report, Host& host) {
  report.section("Lock file");
  const FileLook look = lookAtFile(report, host, "lock file", kLockFilePath, Use::Lock);
  // One verdict for what stands there: a run waits only for a lock file it
  // can use.
  if (!look.exists || !look.usable) return;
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
                    ? "its run has ended (its process is gone): a run takes it over at once"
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

namespace {

/// The settings of the board as kestrel-node passed them on.
SettingLookup settingsOf(Host& host) {
  return [&host](const std::string& key) { return host.environment(key); };
}

bool runThroughNode(Host& host) {
  return host.environment("KESTREL_REQUESTS").has_value();
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

/// KESTREL.BAT or KWAIT.COM in the request directory, in any letter case,
/// against the copy installed beside the program.
void checkHandOffFile(CheckReport& report, const std::string& requests, const std::string& user,
                      const std::vector<std::string>& names, const std::string& name) {
  const auto found = std::find_if(names.begin(), names.end(),
                                  [&](const std::string& n) { return upper(n) == name; });
  // PREFIX/bin/kestrel -> PREFIX/share/kestrel
  const std::string program = ownProgramPath();
  const std::size_t bin = program.rfind("/bin/");
  const std::string installed =
      bin == std::string::npos ? "" : program.substr(0, bin) + "/share/kestrel/" + name;
  const std::string copy = "sudo -u " + hostText(user) + " cp " +
                           hostText(installed.empty() ? "/usr/share/kestrel/" + name : installed) +
                           " " + hostText(requests) + "/";
  if (found == names.end()) {
    report.add(Verdict::Fail, name + " is not in the request directory: a node cannot hand over");
    report.more("copy it there: " + copy);
    return;
  }
  const std::string here = requests + "/" + *found;
  const auto ours = installed.empty() ? std::nullopt : readSmallFile(installed, 1 << 20);
  if (!ours) {
    report.add(Verdict::Note, name + " is there; no installed copy" +
                                  (installed.empty() ? "" : " at " + hostText(installed)) +
                                  " to compare it with");
    return;
  }
  if (readSmallFile(here, 1 << 20) != ours) {
    report.add(Verdict::Warn, name + " differs from the installed one, " + hostText(installed));
    report.more("copy it again while no node waits: " + copy);
    return;
  }
  report.add(Verdict::Ok, name + " is there, the same as the installed one");
}

/// The units that serve the node where systemd runs: an enabled path unit
/// or the watcher, and the generator's view of the settings.
void checkUnits(CheckReport& report, Host& host, int node,
                const std::vector<UnitWritablePath>& writable) {
  if (!pathStatus(host, "/run/systemd/system").isDirectory) {
    report.add(Verdict::Note, "systemd does not run here: the units are not looked at");
    return;
  }
  const std::string generated = "/run/systemd/generator/";
  if (pathStatus(host, generated + "kestrel-settings-refused.service").exists()) {
    report.add(Verdict::Fail, "systemd refused the board's settings at its last reload");
    report.more("see why: journalctl -u kestrel-settings-refused; after mending the settings:");
    report.more("sudo systemctl daemon-reload");
    return;
  }
  // The generator's drop-in holds the places of the settings at the last
  // reload, "-" before each.
  if (const auto dropIn =
          readSmallFile(generated + "kestrel-node@.service.d/50-board.conf", 1 << 16)) {
    std::vector<std::string> then, now;
    const std::size_t at = dropIn->find("\nReadWritePaths=");
    if (at != std::string::npos) {
      const std::size_t from = at + std::strlen("\nReadWritePaths=");
      std::string line = dropIn->substr(from, dropIn->find('\n', from) - from);
      for (std::size_t p = 0; p < line.size();) {
        const std::size_t end = std::min(line.find(' ', p), line.size());
        if (end > p)
          then.push_back(
              line.substr(p + (line[p] == '-' ? 1 : 0), end - p - (line[p] == '-' ? 1 : 0)));
        p = end + 1;
      }
    }
    for (const UnitWritablePath& w : writable) now.push_back(w.path);
    std::sort(then.begin(), then.end());
    std::sort(now.begin(), now.end());
    if (then != now) {
      report.add(Verdict::Warn, "the settings changed since systemd's last reload");
      report.more("the units still write only where they did: sudo systemctl daemon-reload");
    }
  }
  const std::string path = "kestrel-node@" + std::to_string(node) + ".path";
  const bool pathUnit = identityOfPath("/etc/systemd/system/paths.target.wants/" + path).exists();
  const bool watcher =
      identityOfPath("/etc/systemd/system/multi-user.target.wants/kestrel-watch.service").exists();
  if (pathUnit) report.add(Verdict::Ok, "node " + std::to_string(node) + " is served by " + path);
  if (watcher) report.add(Verdict::Ok, "kestrel-watch.service serves every node");
  if (!pathUnit && !watcher) {
    report.add(Verdict::Warn, "no unit serves node " + std::to_string(node) +
                                  ": its requests wait until KESTREL.BAT gives up");
    report.more("sudo systemctl enable --now " + path +
                "   (on NFS: kestrel-watch.service instead)");
  }
}

}  // namespace

void checkHandOff(CheckReport& report, Host& host, int node) {
  report.section("Hand-off");
  if (!runThroughNode(host)) {
    report.add(
        Verdict::Note,
        "not run through kestrel-node: the request directory and the units are not looked at");
    report.more("check the way the units run: sudo -u bbs kestrel-node " + std::to_string(node) +
                " --check");
    return;
  }
  const SettingLookup settings = settingsOf(host);
  if (const std::string why = unitSettingsProblem(settings, userIdOf); !why.empty()) {
    report.add(Verdict::Fail, "the units refuse the board's settings: " + hostText(why));
    report.more("no KESTREL unit starts: mend /etc/kestrel/kestrel.conf, then:");
    report.more("sudo systemctl daemon-reload");
  }
  const std::vector<UnitWritablePath> writable = unitWritablePaths(settings);
  std::string places;
  for (const UnitWritablePath& w : writable) places += " " + hostText(w.path);
  report.add(Verdict::Note, "the units may write in:" + (places.empty() ? " nothing" : places));
  for (const UnitWritablePath& w : writable) {
    if (const std::string own = unitPlaceProblem(w.path); !own.empty()) {
      report.add(Verdict::Warn, w.key + "=" + hostText(w.path) + ": " + own);
      report.more("they do not see it: put the board elsewhere");
    }
    if (w.place != UnitPlace::Directory || w.key == "KESTREL_REQUESTS") continue;
    if (pathStatus(host, w.path).isDirectory) continue;
    // The board's own directories keep the units from starting; another
    // drive fails only what a run writes there.
    if (w.key == "KESTREL_DRIVE_C" || w.key == "KESTREL_HOME") {
      report.add(Verdict::Fail, w.key + "=" + hostText(w.path) + " is no directory");
      report.more("the path units and the watcher do not start until it is there");
    } else {
      report.add(Verdict::Warn, w.key + "=" + hostText(w.path) + " is no directory");
      report.more("a run that reads or writes there fails");
    }
  }

  const std::string requests = host.environment("KESTREL_REQUESTS").value_or("");
  const EntryIdentity at = identityOfPath(requests);
  const std::string shown = "request directory " + hostText(requests);
  if (at.kind == EntryIdentity::Kind::Link) {
    report.add(Verdict::Fail, shown + " is a link: the watcher touches nothing in it");
    report.more("give KESTREL_REQUESTS= the directory itself");
  } else if (at.kind != EntryIdentity::Kind::Directory) {
    report.add(Verdict::Fail, shown + (at.exists() ? " is no directory" : " is missing"));
    report.more("make it as the board's user: sudo -u bbs mkdir -p " + hostText(requests));
  } else if (const int err = accessError(host, requests, true)) {
    report.add(Verdict::Fail,
               shown + ": this user may not remove requests in it (" + errnoText(err) + ")");
    report.more("give it to the board's user: sudo chown bbs: " + hostText(requests));
  } else {
    report.add(Verdict::Ok, shown + ", where this user may remove requests");
  }
  if (at.kind == EntryIdentity::Kind::Directory) {
    const Descriptor dir = openDirectory(requests);
    const std::vector<std::string> names =
        dir.valid() ? namesIn(dir.get()) : std::vector<std::string>{};
    const std::string user = host.environment("KESTREL_USER").value_or("bbs");
    for (const char* name : {"KESTREL.BAT", "KWAIT.COM"})
      checkHandOffFile(report, requests, user, names, name);
  }
  checkUnits(report, host, node, writable);
}

}  // namespace kestrel
