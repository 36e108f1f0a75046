#include "setup/check_handoff.h"

#include <string>

#include "host/clock.h"
#include "host/dos_names.h"
#include "host/host.h"
#include "host/lock_file.h"
#include "host/run_failure.h"
#include "run/node_lock.h"
#include "run/startup.h"
#include "services/dos_services.h"
#include "services/number_text.h"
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

}  // namespace kestrel
