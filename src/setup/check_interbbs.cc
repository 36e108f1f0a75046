#include "setup/check_interbbs.h"

#include <cstring>
#include <string>

#include "config/config.h"
#include "host/files.h"
#include "host/host.h"
#include "host/run_failure.h"
#include "host/shared_reads.h"
#include "interbbs/area_reading.h"
#include "interbbs/posting.h"
#include "run/interbbs_phase.h"
#include "setup/board_names.h"
#include "setup/check_report.h"
#include "setup/file_look.h"

namespace kestrel {

namespace {

std::string orNone(const std::string& value, const char* none) {
  return value.empty() ? std::string(none) : boardText(value);
}

/// "3 duplicate, 1 a date in the future": the drops of a read and why.
std::string dropsText(const ReadTally& t) {
  std::string text;
  for (int r = 0; r < kDropReasons; ++r) {
    const int n = t.dropped[static_cast<std::size_t>(r)];
    if (n == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + " " + std::string(dropReasonText(static_cast<DropReason>(r)));
  }
  return text.empty() ? "none dropped" : "dropped: " + text;
}

std::string readText(const ReadTally& t) {
  std::string text = std::to_string(t.found) + (t.found == 1 ? " message" : " messages") + ", " +
                     std::to_string(t.listed) + " listed, " + dropsText(t);
  if (t.unreadable > 0) text += ", " + std::to_string(t.unreadable) + " unreadable";
  return text;
}

void showSettings(CheckReport& report, const InterbbsConfig& s, const std::string& bbsName,
                  Host& host) {
  report.add(Verdict::Note, "IBBSADDRESS= " + orNone(s.address, "(none: nothing is posted)"));
  report.add(Verdict::Note, "IBBSHUB=     " + orNone(s.hub, "(none: nothing is posted)"));
  report.add(Verdict::Note, "IBBSPACKETS= " + orNone(s.packetDir, "(none: nothing is posted)"));
  report.add(Verdict::Note, "IBBSAREA=    " + boardText(s.area));
  report.add(Verdict::Note, "IBBSBOARD=   " + boardText(s.board.empty() ? bbsName : s.board) +
                                (s.board.empty() ? " (BBSNAME=)" : ""));
  report.add(Verdict::Note, "IBBSTELNET=  " + orNone(s.telnet, "(none)"));
  report.add(Verdict::Note, "IBBSSYSTEM=  " + boardText(s.system));
  if (!s.jamBase.empty())
    report.add(Verdict::Note, "IBBSJAM=     " + boardText(s.jamBase));
  else
    report.add(Verdict::Note, "IBBSMSG=     " + orNone(s.msgDir, "(none: nothing is read)"));
  report.add(Verdict::Note, "IBBSKEEP=    " + std::to_string(s.keep) + " posts kept");
  const std::optional<std::string> path = host.environment(kPacketPasswordFileKey);
  if (!path || path->empty()) {
    report.add(Verdict::Note,
               std::string("packet password: none (") + kPacketPasswordFileKey + " is not set)");
    return;
  }
  int err = 0;
  const std::optional<std::string> bytes = smallHostFile(host, *path, 256, err);
  if (!bytes)
    report.add(Verdict::Fail, "packet password file " + *path + " cannot be read: " +
                                  std::strerror(err) + "; nothing would be posted");
  else
    report.add(Verdict::Ok, "packet password from " + *path + " (not shown)");
}

void checkArea(CheckReport& report, Host& host, const Config& config, const ReceivedStore& stored) {
  const InterbbsConfig& s = config.interbbs;
  if (!s.jamBase.empty()) {
    for (const char* ext : {".JHR", ".JDT", ".JDX"})
      lookAtFile(report, host, std::string("JAM base ") + ext, s.jamBase + ext, Use::Read);
  } else {
    const Matches found = matchEntries(host, s.msgDir + "\\*.MSG");
    if (found.err != 0 || found.pathMissing)
      report.add(Verdict::Fail, "*.MSG directory " + boardText(s.msgDir) + " cannot be read");
    else
      report.add(Verdict::Ok, "*.MSG directory " + boardText(s.msgDir) + ": " +
                                  std::to_string(found.entries.size()) + " *.MSG files");
  }
  if (stored.tally.found > 0 || !stored.tally.fault.empty())
    report.add(stored.tally.fault.empty() ? Verdict::Ok : Verdict::Warn,
               "the last read: " +
                   (stored.tally.fault.empty() ? readText(stored.tally) : stored.tally.fault));
  // What a run would read now, read the way a run reads it, into a copy.
  ReceivedStore now = stored;
  const MergeRules rules = mergeRulesFor(host, s, config.bbsName);
  const std::uint32_t before = now.source == areaSource(s) ? now.lastRead : 0;
  now.tally = {};
  readArea(host, s, now, rules, 0);
  if (!now.tally.fault.empty())
    report.add(Verdict::Warn, "the area now: " + now.tally.fault);
  else if (now.tally.found == 0)
    report.add(Verdict::Note, "the area now: nothing new after message " + std::to_string(before));
  else
    report.add(Verdict::Note, "the area now, after message " + std::to_string(before) +
                                  ": a run would read " + readText(now.tally));
}

}  // namespace

void checkInterbbs(CheckReport& report, Host& host, const Config& config) {
  const InterbbsConfig& s = config.interbbs;
  report.section("InterBBS last callers");
  if (!s.posts() && !s.reads() && s.address.empty() && s.hub.empty() && s.packetDir.empty()) {
    report.add(Verdict::Note, "not set up (no IBBS... keys): nothing is posted or read");
    return;
  }
  showSettings(report, s, config.bbsName, host);
  if (!s.posts() && (!s.address.empty() || !s.hub.empty() || !s.packetDir.empty()))
    report.add(Verdict::Warn,
               "nothing is posted: IBBSADDRESS=, IBBSHUB= and IBBSPACKETS= are all needed");
  if (s.posts()) lookAtFile(report, host, "packets", packetName(s, 0), Use::Replace);
  const std::string name = storeName(config.saveFilePath);
  const FileLook look = lookAtFile(report, host, "InterBBS store", name, Use::ReadReplace);
  ReceivedStore stored;
  if (look.readable) {
    try {
      stored = loadStore(host, name);
      report.more(std::to_string(stored.calls.size()) + " posts kept, " +
                  std::to_string(stored.posted.size()) + " of this board's posts noted");
    } catch (const RunFailure& f) {
      report.add(Verdict::Fail,
                 "the store cannot be read (failure " + std::to_string(f.number) + ")");
    }
  }
  if (!stored.postFault.empty()) report.add(Verdict::Warn, "the last post: " + stored.postFault);
  if (s.reads()) checkArea(report, host, config, stored);
}

}  // namespace kestrel
