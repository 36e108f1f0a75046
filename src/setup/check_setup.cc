#include "setup/check_setup.h"

#include <optional>
#include <string>

#include "host/process_identity.h"
#include "host/standard_output.h"
#include "setup/check_config.h"
#include "setup/check_drives.h"
#include "setup/check_files.h"
#include "setup/check_handoff.h"
#include "setup/check_interbbs.h"
#include "setup/check_metrics.h"
#include "setup/check_report.h"
#include "setup/show_bulletin.h"

namespace kestrel {

namespace {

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

}  // namespace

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
    checkInterbbs(report, host, *loaded.config);
  }
  checkLock(report, host);
  checkMetrics(report, host);
  checkHandOff(report, host, node.value_or(1));

  report.section("Result");
  const std::string who = node ? "a run on node " + std::to_string(*node) : "a run";
  const auto faults = [](int n) { return std::to_string(n) + (n == 1 ? " fault" : " faults"); };
  if (report.failures() == 0) {
    report.add(Verdict::Ok, who + " would get as far as writing its outputs");
  } else if (report.stoppingFailures() == 0) {
    // The run records the call and writes its outputs; what the faults
    // name is left out, and the sysop should still mend it.
    report.add(Verdict::Fail, who + " would record the call and write its outputs, leaving out " +
                                  "what the " + faults(report.failures()) + " above name" +
                                  (report.failures() == 1 ? "s" : ""));
  } else {
    report.add(Verdict::Fail, who + " would not get as far as writing its outputs (" +
                                  faults(report.failures()) + " above)");
  }
  return {report.text(colour), report.failures() == 0 ? 0 : 1};
}

int runCheck(Host& host) {
  const CheckOutcome outcome = checkSetup(host, styleForStandardOutput(host) == ShowStyle::Colour);
  writeStandardOutput(outcome.text);
  return outcome.status;
}

}  // namespace kestrel
