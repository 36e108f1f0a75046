// kestrel: logs the call that just ended on this node and rewrites the
// board's last-callers bulletins.
#include <cstdio>
#include <cstring>

#include "host/posix_host.h"
#include "run/program.h"
#include "run/run_state.h"
#include "setup/check_setup.h"
#include "setup/show_bulletin.h"

namespace {

constexpr const char* kVersion = "kestrel 1.13 (last callers bulletins for Wildcat 3.x boards)\n";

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
    "  2        the lock was not obtained (cancelled, or another node kept it)\n"
    "  3        a configuration error (\"ERROR!\" on the screen)\n"
    "  4        a service failure (\"ECode error:\" on the screen)\n"
    "  5        a run-time failure (TRACEBACK) or a plain-language message\n"
    "  128 + n  ended by signal n (SIGINT, SIGTERM or SIGHUP)\n"
    "\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "  --unattended nobody watches this run (a hand-off, a service): no timed\n"
    "               pause, no keys read; the screen and the lock wait as ever\n"
    "  --check      look at the setup as a run on this node would find it,\n"
    "               touching nothing; exit 0 when a run would get as far as\n"
    "               writing its outputs, 1 when it would not\n"
    "  --show FILE  show a bulletin (a host path, or C:\\... through the drive\n"
    "               mapping) as callers see it; exit 1 when it cannot be read\n";

}  // namespace

int main(int argc, char** argv) {
  bool unattended = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--unattended") == 0) {
      unattended = true;
      continue;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs(kVersion, stdout);
      return 0;
    }
    // The sysop's setup tools: they look, print and end; no lock, no write.
    if (std::strcmp(argv[i], "--check") == 0) {
      kestrel::PosixHost host;
      return kestrel::runCheck(host);
    }
    if (std::strcmp(argv[i], "--show") == 0) {
      if (i + 1 >= argc) {
        std::fputs("kestrel: --show needs the name of a bulletin file\n", stderr);
        return 2;
      }
      kestrel::PosixHost host;
      return kestrel::showBulletin(host, argv[i + 1]);
    }
  }
  kestrel::PosixHost host;
  host.begin();
  kestrel::Run run(host);
  run.console.setUnattended(unattended);
  const int status = kestrel::runProgram(run);
  host.finish(run.screen);
  return status;
}
