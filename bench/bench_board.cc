#include "bench_board.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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

std::string history() {
  std::string text =
      "\r\n\r\n\r\n\r\n \r\nLOG\r\n \r\nHEADER\r\n" + std::string(kHistoryLineWidth, '=') + "\r\n";
  for (int i = 0; i < 299; ++i) {
    char date[16], time[16];
    std::snprintf(date, sizeof date, "11/%02d", 1 + i % 28);
    std::snprintf(time, sizeof time, "%2d:%02dpm", 1 + i % 11, i % 60);
    const std::string name = padRight("CALLER NUMBER " + std::to_string(i), kHistoryName.width);
    const std::string from = padRight("Sometown, ST", kHistoryLocation.width);
    text += composeHistoryLine({date, time, 1 + i % 8, " 2400", name, from}) + "\r\n";
  }
  return text + " \r\n<EOF>\r\n";
}

// A board with a call log keeps room among its 50 outputs for the three of
// the statistics, so that it is the same board with and without them.
int bulletins(const BoardShape& shape) {
  return shape.loggedCalls > 0 ? kBulletins - 3 : kBulletins;
}

// The board's statistics outputs: file name and switches.
constexpr const char* kStatsOutputs[] = {"STATS.BBS /STATS /COLOR /CLS /SHOWNODE",
                                         "STATS.HTM /STATS /HTML", "STATS.JSN /STATS /JSON"};

// A call log of `calls` calls, 137 a day, the newest on the benchmarks'
// day (the fake host's clock: 1 January 2026).
std::string callLog(int calls) {
  constexpr int kPerDay = 137;
  const std::int64_t today = daysSinceEpoch(CivilTime{2026, 1, 1});
  std::string log;
  log.reserve(static_cast<std::size_t>(calls) * 200);
  for (int i = 0; i < calls; ++i) {
    const int left = calls - 1 - i;  // calls after this one
    LoggedCall call;
    call.node = 1 + i % 8;
    call.name = "CALLER NUMBER " + std::to_string(i % 5000);
    call.location = "Sometown, ST";
    call.rate = "28800";
    call.baud = 28800;
    call.date = dateOfDay(today - left / kPerDay);
    const int minute = (kPerDay - 1 - left % kPerDay) * 1440 / kPerDay;
    call.time = CivilTime{0, 0, 0, minute / 60, minute % 60};
    call.when = rfc3339Text(
        CivilTime{call.date.year, call.date.month, call.date.day, minute / 60, minute % 60, 0},
        3600);
    log += callLogLine(call);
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
    put(at("WC/CALLS.LOG"), callLog(shape.loggedCalls));
  }
  if (shape.stats) {
    for (const char* entry : kStatsOutputs)
      cfg += std::string("WRITE=C:\\WC\\BULL\\") + entry + "\r\n";
  }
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
  if (shape.stats) {
    for (const std::string entry : kStatsOutputs) {
      const std::string name = "WC/BULL/" + entry.substr(0, entry.find(' '));
      put(at(name), "");
      outputs_.push_back({at(name), false});
    }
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
}

void Board::removeBulletins() const {
  // A first call makes them with the names as the configuration writes them.
  for (int i = 1; i <= kBulletins; ++i) {
    fs::remove(at(bulletinName(i)));
    fs::remove(at("WC/BULL") / bulletinFile(i));
  }
}

}  // namespace kestrel::bench
