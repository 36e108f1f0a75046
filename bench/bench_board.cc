#include "bench_board.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "callers/call_log.h"
#include "callers/history_line.h"
#include "callers/node_record.h"
#include "host/ascii_text.h"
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

namespace {

std::string record(int node) {
  NodeRecordText r;
  r.security = "20";
  r.name = "BENCH MARK " + std::to_string(node);
  r.location = "ANYTOWN, ST";
  r.baud = 9600;
  r.dayCount = 46000;
  r.seconds = 75900;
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

// A save file of 299 calls of November.
std::string history() {
  std::vector<std::string> lines;
  for (int i = 0; i < kStoredCalls; ++i) {
    char date[16], time[16];
    std::snprintf(date, sizeof date, "11/%02d", 1 + i % 28);
    std::snprintf(time, sizeof time, "%2d:%02dpm", 1 + i % 11, i % 60);
    const std::string name = padRight("CALLER NUMBER " + std::to_string(i), kHistoryName.width);
    const std::string from = padRight("Sometown, ST", kHistoryLocation.width);
    lines.push_back(composeHistoryLine({date, time, 1 + i % 8, " 2400", name, from}));
  }
  return history(lines);
}

// A board with a call log keeps room among its 50 outputs for the three of
// the statistics, so that it is the same board with and without them.
int bulletins(const BoardShape& shape) {
  if (shape.bulletins > 0) return shape.bulletins;
  if (shape.newOutputs) return kBulletins - kNewOutputs;
  return shape.loggedCalls > 0 ? kBulletins - 3 : kBulletins;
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

// A call log of `calls` calls, 137 a day. On the fake host's clock (a
// `logDay` of 0) the newest are spread over its day, 1 January 2026;
// otherwise the newest is at `logMinute` of `logDay`, each call about ten
// minutes before the next, dated with the host's own offset from UTC.
std::vector<LoggedCall> callLog(int calls, long logDay, int logMinute) {
  constexpr int kPerDay = 137;
  const bool fakeClock = logDay == 0;
  const std::int64_t today = fakeClock ? daysSinceEpoch(CivilTime{2026, 1, 1}) : logDay;
  std::vector<LoggedCall> log;
  log.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    const int left = calls - 1 - i;  // calls after this one
    LoggedCall call;
    call.node = 1 + i % 8;
    call.name = "CALLER NUMBER " + std::to_string(i % 5000);
    call.location = "Sometown, ST";
    call.rate = "28800";
    call.baud = 28800;
    std::int64_t day = today - left / kPerDay;
    int minute = (kPerDay - 1 - left % kPerDay) * 1440 / kPerDay;
    int offset = 3600;
    if (!fakeClock) {
      const std::int64_t at = today * 1440 + logMinute - std::int64_t{left} * 1440 / kPerDay;
      day = at / 1440;
      minute = static_cast<int>(at % 1440);
      time_t t = static_cast<time_t>(at) * 60;
      tm local{};
      localtime_r(&t, &local);
      offset = static_cast<int>(local.tm_gmtoff);
    }
    call.date = dateOfDay(day);
    call.time = CivilTime{0, 0, 0, minute / 60, minute % 60};
    call.when = rfc3339Text(
        CivilTime{call.date.year, call.date.month, call.date.day, minute / 60, minute % 60, 0},
        offset);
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

Board::Board(BoardShape shape) : shape_(shape), history_(history()) {
  char tmpl[] = "/tmp/kestrel-bench-XXXXXX";
  root_ = mkdtemp(tmpl);
  std::string cfg =
      "BBSNAME=The Benchmark Board\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
      "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n";
  for (int i = 1; i <= bulletins(shape); ++i)
    cfg += "WRITE=C:\\WC\\BULL\\" + bulletinFile(i) + " /COLOR /SHOWNODE /COUNT=300\r\n";
  if (shape.loggedCalls > 0) {
    cfg += "CALLLOG=C:\\WC\\CALLS.LOG\r\n";
    const std::vector<LoggedCall> calls = callLog(shape.loggedCalls, shape.logDay, shape.logMinute);
    std::string log;
    log.reserve(calls.size() * 200);
    for (const LoggedCall& call : calls) log += callLogLine(call);
    put(at("WC/CALLS.LOG"), log);
    logSize_ = log.size();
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
  const std::vector<std::string> extras = extraOutputs(shape);
  for (const std::string& entry : extras) cfg += "WRITE=C:\\WC\\BULL\\" + entry + "\r\n";
  put(at("WC/KESTREL.CFG"), cfg);
  std::string nodeInfo(kNodeRecordSize, '\0');
  for (int node = 1; node <= shape.nodes; ++node) nodeInfo += record(node);
  put(at("WC/NODEINFO.DAT"), nodeInfo);
  resetHistory();
  outputs_.push_back({at("WC/KESTREL.SAV"), true});
  for (int i = 1; i <= bulletins(shape); ++i) {
    // Made beforehand, so that a run keeps the names in the board's case.
    put(at(bulletinName(i)), "");
    outputs_.push_back({at(bulletinName(i)), false});
  }
  for (const std::string& entry : extras) {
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
  // The log loses the calls the runs added, so that each run appends its own.
  if (logSize_ > 0) fs::resize_file(at("WC/CALLS.LOG"), logSize_);
}

void Board::removeBulletins() const {
  // A first call makes them with the names as the configuration writes them.
  for (int i = 1; i <= kBulletins; ++i) {
    fs::remove(at(bulletinName(i)));
    fs::remove(at("WC/BULL") / bulletinFile(i));
  }
}

}  // namespace kestrel::bench
