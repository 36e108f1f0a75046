#include "bench_board.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "callers/call_log.h"
#include "callers/caller_format.h"
#include "callers/history_line.h"
#include "callers/node_record.h"
#include "host/ascii_text.h"
#include "services/calendar.h"
#include "services/web_text.h"
#include "stats/usage_counts.h"

namespace kestrel::bench {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CivilTime localNow() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

namespace {

// Local times as seconds from 1 January 1970 on a calendar without time
// zones, so that minutes can be taken off them.
std::int64_t civilSeconds(const CivilTime& t) {
  return static_cast<std::int64_t>(daysSinceEpoch(t)) * 86400 + t.hour * 3600 + t.minute * 60 +
         t.second;
}

// The node record's day count for a date (its days from 1900 as the board
// counts them), found from the reader's own conversion.
std::uint16_t dayCountOf(const CivilTime& date) {
  const long wanted = daysSinceEpoch(date);
  long count = wanted + 25567;  // 1 January 1970 is about day 25,567
  for (int step = 0; step < 8; ++step) {
    const long off = wanted - daysSinceEpoch(callDate(static_cast<std::uint16_t>(count)));
    if (off == 0) break;
    count += off;
  }
  return static_cast<std::uint16_t>(count);
}

// The node's call ended a minute before the run's now.
std::string record(int node, const CivilTime& now) {
  const CivilTime call = calendarTimeAt(civilSeconds(now) - 60);
  NodeRecordText r;
  r.security = "20";
  r.name = "BENCH MARK " + std::to_string(node);
  r.location = "ANYTOWN, ST";
  r.baud = 9600;
  r.dayCount = dayCountOf(call);
  r.seconds = call.hour * 3600 + call.minute * 60;
  return encodeNodeRecord(r);
}

constexpr int kStoredCalls = 299;

// The save file of history lines `lines`, newest first.
std::string history(const std::vector<std::string>& lines) {
  std::string text =
      "\r\n\r\n\r\n\r\n \r\nLOG\r\n \r\nHEADER\r\n" + std::string(kHistoryLineWidth, '=') + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text + " \r\n<EOF>\r\n";
}

// 299 stored calls, the newest first, seven minutes apart before the
// node's call.
std::string history(const CivilTime& now) {
  std::vector<std::string> lines;
  for (int i = 0; i < kStoredCalls; ++i) {
    const CivilTime t = calendarTimeAt(civilSeconds(now) - 60 - (i + 1) * 7 * 60);
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02d/%02d", t.month, t.day);
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    std::snprintf(time, sizeof time, "%2d:%02d%s", hour12, t.minute, t.hour < 12 ? "am" : "pm");
    const std::string name = padRight("CALLER NUMBER " + std::to_string(i), kHistoryName.width);
    const std::string from = padRight("Sometown, ST", kHistoryLocation.width);
    lines.push_back(composeHistoryLine({date, time, 1 + i % 8, " 2400", name, from}));
  }
  return history(lines);
}

// The board's statistics outputs: file name and switches.
constexpr const char* kStatsOutputs[] = {"STATS.BBS /STATS /COLOR /CLS /SHOWNODE",
                                         "STATS.HTM /STATS /HTML", "STATS.JSN /STATS /JSON"};

// The outputs added since the classic bulletins: the last callers as a
// page, a document and a feed, and the statistics and today's callers in
// each of their forms.
constexpr const char* kNewOutputEntries[kNewOutputs] = {
    "LASTCALL.HTM /HTML /SHOWNODE",           "LASTCALL.JSN /JSON",     "LASTCALL.XML /ATOM",
    "STATS.BBS /STATS /COLOR /CLS /SHOWNODE", "STATS.HTM /STATS /HTML", "STATS.JSN /STATS /JSON",
    "TODAY.BBS /TODAY /COLOR /SHOWNODE",      "TODAY.HTM /TODAY /HTML", "TODAY.JSN /TODAY /JSON"};

// The board's outputs beyond its bulletins, as the file name and switches
// of their WRITE= lines.
std::vector<std::string> extraOutputs(const BoardShape& shape) {
  std::vector<std::string> extras;
  if (shape.newOutputs)
    extras.assign(std::begin(kNewOutputEntries), std::end(kNewOutputEntries));
  else if (shape.stats)
    extras.assign(std::begin(kStatsOutputs), std::end(kStatsOutputs));
  return extras;
}

// A board whose call log feeds the statistics keeps room among its 50
// outputs for their three, so that it is the same board with and without
// them; a board of every newer output has 41 bulletins.
int bulletins(const BoardShape& shape) {
  if (shape.bulletins > 0) return shape.bulletins;
  if (shape.newOutputs) return kBulletins - kNewOutputs;
  return shape.loggedCalls > 0 ? kBulletins - static_cast<int>(std::size(kStatsOutputs))
                               : kBulletins;
}

// A call log of `calls` calls, 137 a day (one every 630 seconds), the
// newest two minutes before the run's now, each dated with the host's own
// offset from UTC then.
std::vector<LoggedCall> callLog(int calls, const CivilTime& now) {
  const std::int64_t newest = civilSeconds(now) - 120;
  std::vector<LoggedCall> log;
  log.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    const int left = calls - 1 - i;  // calls after this one
    const CivilTime t = calendarTimeAt(newest - static_cast<std::int64_t>(left) * 630);
    LoggedCall call;
    call.node = 1 + i % 8;
    call.name = "CALLER NUMBER " + std::to_string(i % 5000);
    call.location = "Sometown, ST";
    call.rate = "28800";
    call.baud = 28800;
    call.date = CivilTime{t.year, t.month, t.day};
    call.time = CivilTime{0, 0, 0, t.hour, t.minute};
    call.when = localRfc3339Text(CivilTime{t.year, t.month, t.day, t.hour, t.minute, 0});
    log.push_back(std::move(call));
  }
  return log;
}

// Names of eight letters: too many for the run to try each letter case of
// one, so a name in other letters is found through the directory's listing.
std::string bulletinFile(int i) {
  return "CALLS" + std::to_string(i) + ".BBS";
}

std::string bulletinName(int i) {
  return "WC/BULL/" + bulletinFile(i);
}

}  // namespace

Board::Board(BoardShape shape) : shape_(shape), history_(history(shape.now)) {
  std::string tmpl = shape.parent + "/kestrel-bench-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw fs::filesystem_error("mkdtemp", shape.parent, {});
  root_ = tmpl;
  std::string cfg =
      "BBSNAME=The Benchmark Board\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
      "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n";
  for (int i = 1; i <= bulletins(shape); ++i)
    cfg += "WRITE=C:\\WC\\BULL\\" + bulletinFile(i) + " /COLOR /SHOWNODE /COUNT=300\r\n";
  if (shape.loggedCalls > 0) {
    cfg += "CALLLOG=C:\\WC\\CALLS.LOG\r\n";
    const std::vector<LoggedCall> calls = callLog(shape.loggedCalls, shape.now);
    std::string log;
    log.reserve(calls.size() * 200);
    for (const LoggedCall& call : calls) log += callLogLine(call);
    put(at("WC/CALLS.LOG"), log);
    logBytes_ = log.size();
    if (shape.newOutputs) {
      // The save file holds the log's newest calls, as on a board that has
      // logged every call since its log began.
      std::vector<std::string> lines;
      for (auto c = calls.rbegin();
           c != calls.rend() && static_cast<int>(lines.size()) < kStoredCalls; ++c)
        lines.push_back(historyLineOf(*c));
      history_ = history(lines);
    }
  }
  const std::vector<std::string> extra = extraOutputs(shape);
  for (const std::string& entry : extra) cfg += "WRITE=C:\\WC\\BULL\\" + entry + "\r\n";
  put(at("WC/KESTREL.CFG"), cfg);
  std::string nodeInfo(kNodeRecordSize, '\0');
  for (int node = 1; node <= shape.nodes; ++node) nodeInfo += record(node, shape.now);
  put(at("WC/NODEINFO.DAT"), nodeInfo);
  resetHistory();
  outputs_.push_back({at("WC/KESTREL.SAV"), true});
  for (int i = 1; i <= bulletins(shape); ++i) {
    // Made beforehand, so that a run keeps the names in the board's case.
    put(at(bulletinName(i)), "");
    outputs_.push_back({at(bulletinName(i)), false});
  }
  for (const std::string& entry : extra) {
    const std::string name = "WC/BULL/" + entry.substr(0, entry.find(' '));
    put(at(name), "");
    outputs_.push_back({at(name), false});
  }
  for (int i = 0; i < shape.otherFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "msg%05d.txt", i);
    put(at("WC/BULL") / name, "");
  }
  // Flushed before any run is timed, so that no run pays for the setup's
  // thousands of new files reaching the disk.
  ::sync();
}

Board::~Board() {
  fs::remove_all(root_);
}

fs::path Board::at(const std::string& upperPath) const {
  return root_ / (shape_.smallLetters ? lowerCased(upperPath) : upperPath);
}

void Board::resetHistory() const {
  put(at("WC/KESTREL.SAV"), history_);
  if (shape_.loggedCalls > 0) fs::resize_file(at("WC/CALLS.LOG"), logBytes_);
}

void Board::removeBulletins() const {
  // A first call makes them with the names as the configuration writes them.
  for (int i = 1; i <= bulletins(shape_); ++i) {
    fs::remove(at(bulletinName(i)));
    fs::remove(at("WC/BULL") / bulletinFile(i));
  }
}

}  // namespace kestrel::bench
