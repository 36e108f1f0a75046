#include "setup/file_look.h"

#include <cstdint>

#include "callers/log_backlog.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/host.h"
#include "host/run_failure.h"
#include "services/number_text.h"
#include "setup/board_names.h"
#include "setup/check_report.h"

namespace kestrel {

namespace {

std::string sizeText(std::int64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

FileLook lookAtFile(CheckReport& report, Host& host, std::string_view label,
                    std::string_view dosName, Use use) {
  FileLook look;
  const ResolvedName r = resolveDosName(host, dosName);
  const std::string title = std::string(label) + " " + boardText(dosName);
  // A missing error log costs only its entry, a missing call log the log's
  // lines (the run records the call and ends with status 6); anything else
  // stops the run.
  const auto fault = [&] {
    if (use == Use::Log || use == Use::Extra)
      report.addPassedFailure(title);
    else
      report.add(use == Use::Append ? Verdict::Warn : Verdict::Fail, title);
  };
  const auto withoutLog = [&] {
    if (use == Use::Extra)
      report.more(
          "a run records the call and writes the other outputs without it, and ends with "
          "status 6");
    if (use != Use::Log) return;
    report.more("a run records the call in the save file and the bulletins without it, ends with");
    report.more("status 6, and keeps the call in " + std::string(kBacklogFileName) +
                " beside the save file until a run can log it");
  };
  if (r.err) {
    fault();
    report.more(whyUnreachable(host, dosName, r));
    withoutLog();
    return look;
  }
  look.reachable = true;
  look.hostPath = r.hostPath;
  const PathStatus s = pathStatus(host, r.hostPath);
  look.exists = s.exists();
  const std::string where = hostText(r.hostPath) + ": ";
  if (s.exists() && !s.isRegular) {
    // Looked at, never opened: a FIFO opened even for a moment lets a
    // writer blocked on it go on.
    fault();
    report.more(where + (s.isDirectory ? "a directory" : "a FIFO, a device or a socket") +
                ", where the run needs a file: " +
                (use == Use::Log ? "the run does not open it"
                 : use == Use::Append
                     ? "the run does not open it; a failure's entry is lost"
                     : "the run refuses it (TRACEBACK" + numberText(kFailPathAccess) + ")") +
                "; remove it or name another file");
    withoutLog();
    return look;
  }
  if (use == Use::Read) {
    if (!s.exists()) {
      fault();
      report.more(where + "does not exist");
      if (const std::string fix = mappingFix(host, dosName, true); !fix.empty())
        report.more("fix: " + fix);
    } else if (int err = accessError(host, r.hostPath, false)) {
      fault();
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
      fault();
      report.more(where + "cannot be read: " + errnoText(err));
      return look;
    }
    look.readable = true;
  }
  // Appending writes the file itself; everything else writes a new file in
  // its directory (a temporary one renamed over the old, or the lock).
  const bool inFile = (use == Use::Append || use == Use::Log) && s.exists();
  const std::string target = inFile ? r.hostPath : r.hostDir;
  if (int err = accessError(host, target, true)) {
    fault();
    report.more(where + state + "; " + (inFile ? "it" : "its directory " + hostText(r.hostDir)) +
                " cannot be written: " + errnoText(err));
    withoutLog();
    return look;
  }
  look.usable = true;
  report.add(Verdict::Ok, title);
  report.more(where + state + "; " + (inFile ? "it" : "its directory") + " can be written");
  return look;
}

}  // namespace kestrel
