// kestrel: logs the call that just ended on this node and rewrites the
// board's last-callers bulletins.
#include <cstdio>
#include <span>
#include <string>

#include "host/posix_host.h"
#include "host/signal_epilogue.h"
#include "host/standard_output.h"
#include "run/program.h"
#include "run/run_metrics.h"
#include "run/run_state.h"
#include "setup/check_report.h"
#include "setup/check_setup.h"
#include "setup/forget_prompt.h"
#include "setup/options.h"
#include "setup/show_bulletin.h"

namespace {

/// The version is the build's (the project version in CMakeLists.txt).
constexpr const char* kVersion =
    "kestrel " KESTREL_VERSION " (last callers bulletins for Wildcat 3.x boards)\n";

constexpr const char* kHelp =
    "Usage: kestrel\n"
    "\n"
    "Run on one node of the board after every call. KESTREL reads who just\n"
    "called from NODEINFO.DAT, adds the call to the save file (the 300 newest\n"
    "calls of all nodes) and rewrites the bulletins named in KESTREL.CFG.\n"
    "\n"
    "Files:\n"
    "  KESTREL.CFG     configuration, in the current directory or along PATH\n"
    "  DOOR.SYS        line 4 gives the node number when WCNODEID does not\n"
    "  C:\\KESTREL.PUK  lock file while a node works (shared by all nodes)\n"
    "  KESTREL.ERR     error log in the current directory (appended to)\n"
    "\n"
    "Environment:\n"
    "  WCNODEID          the node number, 1 to 255\n"
    "  PATH              a DOS-style list (C:\\DOS;C:\\WC) searched for KESTREL.CFG\n"
    "  KESTREL_DRIVE_X   the host directory of drive X: (A to Z); drive C: is\n"
    "                    the current directory unless KESTREL_DRIVE_C is set\n"
    "  NO_COLOR, TERM    monochrome when NO_COLOR is non-empty or TERM unset/dumb\n"
    "  KESTREL_METRICS   a metrics file (host path) for a monitoring system's\n"
    "                    textfile collector, rewritten after every run\n"
    "  KESTREL_PACKET_PASSWORD_FILE  a file (host path) whose first line is the\n"
    "                    InterBBS packet password (never shown or logged)\n"
    "  KESTREL_STATUS_FD a descriptor (3 or more) the run writes its ending, the\n"
    "                    call's outcome and the caller to (set by kestrel-watch)\n"
    "\n"
    "Keys: while another node holds the lock, SPACE cancels and F forces the\n"
    "start; during an error report any key ends the wait.\n"
    "\n"
    "When standard output is not a terminal, or is one smaller than 80x25, the\n"
    "final screen is printed as text when the run ends.\n"
    "\n"
    "Exit status:\n"
    "  0        the call was handled: logged, excluded or already recorded\n"
    "  1        no valid data for this node in NODEINFO.DAT\n"
    "  2        the lock was not obtained (cancelled, another node kept it, or\n"
    "           another process holds a lock on KESTREL.PUK)\n"
    "  3        a configuration error (\"ERROR!\" on the screen)\n"
    "  4        a service failure (\"ECode error:\" on the screen)\n"
    "  5        a run-time failure (TRACEBACK) or a plain-language message\n"
    "  6        the call is recorded in the save file and the bulletins, but an\n"
    "           extra (the call log) could not be written; see KESTREL.ERR\n"
    "  64       a usage error: an unknown option, or --show without a file\n"
    "  128 + n  ended by signal n (SIGINT, SIGTERM or SIGHUP)\n"
    "\n"
    "Options:\n";

}  // namespace

int main(int argc, char** argv) {
  // A run that a signal ended, started again to count its ending.
  if (argc > 0 && argv[0] == kestrel::kSignalEpilogueName) {
    kestrel::PosixHost host;
    return kestrel::recordSignalEnding(host, argc, argv);
  }
  const kestrel::CommandLine line =
      kestrel::readCommandLine(std::span<const char* const>(argv + 1, argv + argc));
  switch (line.mode) {
    case kestrel::Mode::Usage:
      kestrel::writeStandardError(kestrel::usageText(line));
      return kestrel::kUsageStatus;
    case kestrel::Mode::Help:
      std::fputs(kHelp, stdout);
      std::fputs(kestrel::optionsHelp().c_str(), stdout);
      return 0;
    case kestrel::Mode::Version:
      std::fputs(kVersion, stdout);
      return 0;
    // The sysop's setup tools: they look, print and end; no lock, no write.
    case kestrel::Mode::Check: {
      kestrel::PosixHost host;
      return kestrel::runCheck(host);
    }
    case kestrel::Mode::Show: {
      kestrel::PosixHost host;
      return kestrel::showBulletin(host, line.showFile);
    }
    case kestrel::Mode::Forget: {
      kestrel::PosixHost host;
      if (!kestrel::confirmForget(host, line.forgetName, line.yes)) return 0;
      break;
    }
    case kestrel::Mode::Run:
    case kestrel::Mode::Rebuild:
      break;
  }
  kestrel::PosixHost host;
  host.begin();
  kestrel::Run run(host);
  run.console.setUnattended(line.unattended);
  run.task = line.mode == kestrel::Mode::Rebuild  ? kestrel::Task::Rebuild
             : line.mode == kestrel::Mode::Forget ? kestrel::Task::Forget
                                                  : kestrel::Task::Call;
  run.forgetName = line.forgetName;
  const int status = kestrel::runProgram(run);
  host.finish(run.screen);
  // What a task did, below the screen.
  for (const std::string& done : run.report)
    kestrel::writeStandardOutput("kestrel: " + kestrel::boardText(done) + "\n");
  return status;
}
