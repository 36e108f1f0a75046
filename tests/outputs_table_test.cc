// The outputs of a whole run as the table of forms makes them: however many
// outputs read the call log, a run, the mend of a recorded call and --check
// each read it once, and the mend rewrites only what differs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "callers/call_log.h"
#include "setup/check_setup.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::crlfLines;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::vector<std::string> kBoard = {
    "BBSNAME=The Table Board",
    "NODEINFO=C:\\WC\\NODEINFO.DAT",
    "SAVEFILE=C:\\WC\\KESTREL.SAV",
    "CALLLOG=C:\\WC\\CALLS.LOG",
};

const std::vector<std::string> kReadersOfTheLog = {
    "WRITE=C:\\WC\\BULL\\STATS.BBS /STATS",
    "WRITE=C:\\WC\\BULL\\WEEK.HTM /STATS /DAYS=7 /HTML",
    "WRITE=C:\\WC\\BULL\\YEAR.JSN /STATS /DAYS=365 /JSON",
    "WRITE=C:\\WC\\BULL\\LAST.HTM /HTML",
    "WRITE=C:\\WC\\BULL\\LAST.JSN /JSON",
    "WRITE=C:\\WC\\BULL\\ONCE.BBS /COLLAPSE=30",
};

ino_t inodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

struct LogBoard {
  explicit LogBoard(const std::vector<std::string>& writes) {
    std::vector<std::string> config = kBoard;
    config.insert(config.end(), writes.begin(), writes.end());
    writeFile(dir.at("WC/KESTREL.CFG"), crlfLines(config));
    writeFile(dir.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({{}}));
    std::filesystem::create_directories(dir.at("WC/BULL"));
    std::string log;
    for (int day = 1; day <= 20; ++day) {
      LoggedCall call;
      call.node = 1 + day % 3;
      call.name = "CALLER " + std::to_string(day);
      call.location = "Anytown, ST";
      call.rate = "2400";
      call.baud = 2400;
      call.date = {2023, 3, day};
      log += callLogLine(call);
    }
    writeFile(dir.at("WC/CALLS.LOG"), log);
  }
  /// Opens of the call log by a whole run on node 1.
  long runOpens() {
    testing::TestRun t(dir.at("WC"));
    setUp(t.host);
    EXPECT_EQ(t.start(), 0) << t.screen();
    return t.host.opensOf("CALLS.LOG");
  }
  void setUp(FakeHost& host) {
    host.setEnv("KESTREL_DRIVE_C", dir.path());
    host.setEnv("PATH", "C:\\WC");
    host.setEnv("WCNODEID", "1");
  }
  TempDir dir;
};

TEST(OutputsTableTest, ARunTheMendAndTheCheckEachReadTheCallLogOnce) {
  // The run's own use of the log (the call's entry, the log and the save
  // file brought together) without outputs, for a new call and a recorded one.
  LogBoard plain({});
  const long logging = plain.runOpens();
  const long recording = plain.runOpens();
  LogBoard board(kReadersOfTheLog);
  EXPECT_EQ(board.runOpens(), logging + 1);

  // The same call again: recorded, so only what differs is rewritten, from
  // one more read of the log besides the run's own look at it (which
  // brings the log and the save file together).
  const std::string week = readFile(board.dir.at("WC/BULL/WEEK.HTM"));
  const std::string stats = readFile(board.dir.at("WC/BULL/STATS.BBS"));
  std::filesystem::remove(board.dir.at("WC/BULL/WEEK.HTM"));
  const ino_t kept = inodeOf(board.dir.at("WC/BULL/STATS.BBS"));
  EXPECT_EQ(board.runOpens(), recording + 1);
  EXPECT_EQ(readFile(board.dir.at("WC/BULL/WEEK.HTM")), week);
  EXPECT_EQ(readFile(board.dir.at("WC/BULL/STATS.BBS")), stats);
  EXPECT_EQ(inodeOf(board.dir.at("WC/BULL/STATS.BBS")), kept)
      << "a file that holds what a run would write is left as it is";

  FakeHost host(board.dir.at("WC"));
  board.setUp(host);
  const CheckOutcome check = checkSetup(host, false);
  EXPECT_EQ(host.opensOf("CALLS.LOG"), 1) << check.text;
  EXPECT_NE(check.text.find("holds what a run would write: left as it is"), std::string::npos)
      << check.text;
}

// More than one form switch: the first one written counts for every
// content, and --check says which one is ignored; a form the content has no
// row for writes the content's bulletin, and --check says that too.
TEST(OutputsTableTest, TheFirstFormSwitchCountsAndCheckSaysSo) {
  LogBoard board({"WRITE=C:\\WC\\BULL\\A.JSN /JSON /HTML",
                  "WRITE=C:\\WC\\BULL\\B.HTM /STATS /HTML /JSON",
                  "WRITE=C:\\WC\\BULL\\C.BBS /STATS /ATOM"});
  board.runOpens();
  EXPECT_TRUE(readFile(board.dir.at("WC/BULL/A.JSN"))
                  .starts_with("{\"schema\":\"kestrel-last-callers/1\""));
  EXPECT_TRUE(readFile(board.dir.at("WC/BULL/B.HTM")).starts_with("<!doctype html>"));
  const std::string stats = readFile(board.dir.at("WC/BULL/C.BBS"));
  EXPECT_NE(stats.find("CALLS BY HOUR OF THE DAY"), std::string::npos) << stats;
  FakeHost host(board.dir.at("WC"));
  board.setUp(host);
  const std::string text = checkSetup(host, false).text;
  for (const char* line : {"bulletin #1: /HTML is ignored: /JSON comes first, and the first form "
                           "switch written counts",
                           "bulletin #2: /JSON is ignored: /HTML comes first, and the first form "
                           "switch written counts",
                           "bulletin #3: /ATOM is ignored: /STATS has no such form, so a run "
                           "writes it as a bulletin",
                           "  the usage statistics of the last 30 days as a bulletin\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
}  // namespace kestrel
