#include "bench_board.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "callers/history_line.h"
#include "callers/node_record.h"
#include "host/ascii_text.h"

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
  for (int i = 1; i <= kBulletins; ++i)
    cfg += "WRITE=C:\\WC\\BULL\\" + bulletinFile(i) + " /COLOR /SHOWNODE /COUNT=300\r\n";
  put(at("WC/KESTREL.CFG"), cfg);
  std::string nodeInfo(kNodeRecordSize, '\0');
  for (int node = 1; node <= shape.nodes; ++node) nodeInfo += record(node);
  put(at("WC/NODEINFO.DAT"), nodeInfo);
  resetHistory();
  outputs_.push_back({at("WC/KESTREL.SAV"), true});
  for (int i = 1; i <= kBulletins; ++i) {
    // Made beforehand, so that a run keeps the names in the board's case.
    put(at(bulletinName(i)), "");
    outputs_.push_back({at(bulletinName(i)), false});
  }
  for (int i = 0; i < shape.otherFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "msg%05d.txt", i);
    put(at("WC/BULL") / name, "");
  }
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
