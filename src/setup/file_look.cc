#include "setup/file_look.h"

#include <cstdint>

#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/host.h"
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
  // A missing error log costs only its entry; anything else stops the run.
  const Verdict fault = use == Use::Append ? Verdict::Warn : Verdict::Fail;
  if (r.err) {
    report.add(fault, title);
    report.more(whyUnreachable(host, dosName, r));
    return look;
  }
  look.reachable = true;
  look.hostPath = r.hostPath;
  const PathStatus s = pathStatus(host, r.hostPath);
  look.exists = s.exists();
  const std::string where = hostText(r.hostPath) + ": ";
  if (s.exists() && !s.isRegular) {
    report.add(fault, title);
    report.more(where + (s.isDirectory ? "a directory" : "not a regular file") +
                ", where the run needs a file: remove it or name another file");
    return look;
  }
  if (use == Use::Read) {
    if (!s.exists()) {
      report.add(fault, title);
      report.more(where + "does not exist");
      if (const std::string fix = mappingFix(host, dosName, true); !fix.empty())
        report.more("fix: " + fix);
    } else if (int err = accessError(host, r.hostPath, false)) {
      report.add(fault, title);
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
      report.add(fault, title);
      report.more(where + "cannot be read: " + errnoText(err));
      return look;
    }
    look.readable = true;
  }
  // Appending writes the file itself; everything else writes a new file in
  // its directory (a temporary one renamed over the old, or the lock).
  const bool inFile = use == Use::Append && s.exists();
  const std::string target = inFile ? r.hostPath : r.hostDir;
  if (int err = accessError(host, target, true)) {
    report.add(fault, title);
    report.more(where + state + "; " + (inFile ? "it" : "its directory " + hostText(r.hostDir)) +
                " cannot be written: " + errnoText(err));
    return look;
  }
  look.usable = true;
  report.add(Verdict::Ok, title);
  report.more(where + state + "; " + (inFile ? "it" : "its directory") + " can be written");
  return look;
}

}  // namespace kestrel
