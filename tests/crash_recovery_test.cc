// Runs killed outright (SIGKILL) at random moments, on a board with a full
// history and many bulletins. A killed run may leave its outputs old or new
// but never torn; the next run for that node, once the lock left behind is
// forced with [F] or has gone stale, brings every output to its complete new
// bytes with the call recorded exactly once, and leaves no temporary file.
//
// CI makes 30 kills; KESTREL_CRASH_KILLS=1000 makes a thousand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "node_processes.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

constexpr int kBulletins = 24;
const std::string kSaveFile = "WC/CALLERS.TXT";

std::string bulletinName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "WC/BULL/B%02d.BBS", i);
  return name;
}

/// The save file and every bulletin, as paths below the board.
std::vector<std::string> outputs() {
  std::vector<std::string> all{kSaveFile};
  for (int i = 1; i <= kBulletins; ++i) all.push_back(bulletinName(i));
  return all;
}

std::string config() {
  static const char* const kSwitches[] = {"",
                                          " /SHOWNODE",
                                          " /COLOR /CLS",
                                          " /COUNT=10",
                                          " /COLOR /SHOWNODE /COUNT=300",
                                          " /CLS /COUNT=25"};
  std::string cfg =
      "BBSNAME=The Crash Site\r\n"
      "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
      "SAVEFILE=C:\\WC\\CALLERS.TXT\r\n";
  for (int i = 1; i <= kBulletins; ++i) {
    std::string dos = bulletinName(i);
    for (char& c : dos)
      if (c == '/') c = '\\';
    cfg += "WRITE=C:\\" + dos + kSwitches[i % 6] + "\r\n";
  }
  return cfg;
}

/// 300 stored calls below a bulletin header, as a save file holds them.
std::string fullHistory() {
  std::string file = "\r\n";
  for (int i = 1; i < kSaveFileHeaderLines; ++i) file += " header line\r\n";
  for (int i = 0; i < 300; ++i) {
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02d/%02d", 1 + i % 12, 1 + i % 28);
    std::snprintf(time, sizeof time, "%2d:%02dam", 1 + i % 12, i % 60);
    const std::string name = padRight("STORED CALLER " + std::to_string(i), kHistoryName.width);
    const std::string from = padRight("SOMEWHERE, XX", kHistoryLocation.width);
    file += composeHistoryLine({date, time, 1 + i % 9, " 2400", name, from}) + "\r\n";
  }
  return file + " \r\n<EOF>\r\n";
}

/// Every output's bytes.
std::map<std::string, std::string> outputBytes(const TempDir& board) {
  std::map<std::string, std::string> bytes;
  for (const std::string& out : outputs()) bytes[out] = testing::readFile(board.at(out));
  return bytes;
}

/// Temporary files left in the directories the runs write.
std::vector<std::string> temporaries(const TempDir& board) {
  std::vector<std::string> found;
  for (const std::string& dir : {board.path(), board.at("WC"), board.at("WC/BULL")}) {
    for (const std::string& name : testing::temporaryFilesIn(dir)) found.push_back(name);
  }
  return found;
}

/// Starts node 2's run on `board` with `keys` on standard input.
testing::RunningNode startCall(const TempDir& board, const TempDir& scratch,
                               const std::string& keys) {
  testing::writeFile(scratch.at("keys"), keys);
  return testing::startNode(board.path(), 2, scratch.at("screen.txt"), -1, -1, scratch.at("keys"));
}

// Keys that end every pause of a run; the lock wait is never met here.
const std::string kPauseKeys(10, '\r');

struct Counts {
  int kills = 0, finishedFirst = 0, torn = 0, stale = 0, duplicated = 0, failedRecoveries = 0,
      temporariesOfKills = 0, temporariesLeft = 0, lockLeft = 0, cutAfterSaveFile = 0;
};

class CrashTest : public ::testing::Test {
 protected:
  // The board as it stands before the call: node 1's call recorded over 300
  // stored ones, every bulletin written. Node 2's call is the one killed.
  void SetUp() override {
    testing::writeFile(before_.at("KESTREL.CFG"), config());
    testing::NodeRecordSpec one, two;
    one.name = "FIRST CALLER";
    one.seconds = 36000;
    two.name = testing::boardCaller(2);
    two.seconds = 36120;
    testing::writeFile(before_.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({one, two}));
    testing::writeFile(before_.at(kSaveFile), fullHistory());
    std::filesystem::create_directories(before_.at("WC/BULL"));
    const testing::NodeEnding first =
        testing::waitForNode(testing::startNode(before_.path(), 1, scratch_.at("first.txt"), -1, -1,
                                                writeKeys(kPauseKeys)),
                             60s);
    ASSERT_NE(first.output.find("Output files are updated."), std::string::npos) << first.output;
    old_ = outputBytes(before_);

    // The same call run to its end gives the new bytes, and the time it takes.
    for (int i = 0; i < 3; ++i) {
      TempDir board;
      copyBoard(board);
      const auto started = std::chrono::steady_clock::now();
      const testing::NodeEnding end =
          testing::waitForNode(startCall(board, scratch_, kPauseKeys), 60s);
      const auto took = std::chrono::steady_clock::now() - started;
      ASSERT_NE(end.output.find("Output files are updated."), std::string::npos) << end.output;
      if (i == 0 || took < runTime_) runTime_ = took;
      new_ = outputBytes(board);
    }
    ASSERT_NE(old_, new_);
  }

  std::string writeKeys(const std::string& keys) {
    testing::writeFile(scratch_.at("setup-keys"), keys);
    return scratch_.at("setup-keys");
  }

  void copyBoard(const TempDir& board) {
    std::filesystem::copy(before_.path(), board.path(), std::filesystem::copy_options::recursive);
  }

  /// One call killed at a random moment, then recovered. Returns false when
  /// the run had ended before the kill could reach it.
  bool killAndRecover(std::mt19937& random, Counts& c, int kill) {
    TempDir board;
    copyBoard(board);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(runTime_);
    std::uniform_int_distribution<long> at(0, span.count() + span.count() / 5);
    testing::RunningNode run = startCall(board, scratch_, kPauseKeys);
    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
    const bool reached = ::kill(run.pid, SIGKILL) == 0;
    const testing::NodeEnding end = testing::waitForNode(run, 60s);
    if (end.exited) {
      ++c.finishedFirst;
      return false;
    }
    ++c.kills;
    SCOPED_TRACE("kill " + std::to_string(kill));
    EXPECT_TRUE(reached);

    // Right after the kill: each output old or new, never anything else.
    bool someOld = false;
    for (const auto& [out, bytes] : outputBytes(board)) {
      if (bytes != old_.at(out) && bytes != new_.at(out)) {
        ++c.torn;
        ADD_FAILURE() << out << " is torn after the kill";
      }
      someOld = someOld || bytes == old_.at(out);
    }
    // The call recorded but a bulletin still old: the next run must mend it.
    if (someOld && testing::readFile(board.at(kSaveFile)) == new_.at(kSaveFile))
      ++c.cutAfterSaveFile;

    c.temporariesOfKills += static_cast<int>(temporaries(board).size());

    // The next run for the node: a lock left behind is forced with [F] on
    // even kills and made stale on odd ones.
    const std::string lock = board.at("KESTREL.PUK");
    std::string keys = kPauseKeys;
    if (testing::fileExists(lock)) {
      ++c.lockLeft;
      if (kill % 2 == 0)
        keys = "F" + keys;
      else
        testing::setModified(lock, static_cast<std::int64_t>(std::time(nullptr)) - 600);
    }
    const testing::NodeEnding again = testing::waitForNode(startCall(board, scratch_, keys), 60s);
    const bool finished = again.exited && again.status == 0 &&
                          (again.output.find(" updated.") != std::string::npos ||
                           again.output.find(" unchanged - call excluded.") != std::string::npos);
    if (!finished) {
      ++c.failedRecoveries;
      ADD_FAILURE() << "the recovery run did not finish:\n" << again.output;
    }
    std::string stale;
    for (const auto& [out, bytes] : outputBytes(board)) {
      if (bytes != new_.at(out)) {
        ++c.stale;
        stale += " " + out;
      }
    }
    EXPECT_EQ(stale, "") << "not at their new bytes after recovery";
    const int recorded =
        testing::occurrences(testing::readFile(board.at(kSaveFile)), testing::boardCaller(2) + " ");
    if (recorded != 1) {
      ++c.duplicated;
      ADD_FAILURE() << "the call stands " << recorded << " times in the save file";
    }
    const std::vector<std::string> left = temporaries(board);
    c.temporariesLeft += static_cast<int>(left.size());
    EXPECT_EQ(left, std::vector<std::string>{}) << "temporary files after recovery";
    EXPECT_FALSE(testing::fileExists(lock));
    return true;
  }

  TempDir before_, scratch_;
  std::map<std::string, std::string> old_, new_;
  std::chrono::steady_clock::duration runTime_{};
};

TEST_F(CrashTest, KilledRunsLeaveNoTornFileAndTheNextRunCompletesThem) {
  const int wanted = testing::countFromEnvironment("KESTREL_CRASH_KILLS", 30);
  std::mt19937 random(std::random_device{}());
  Counts c;
  // A kill that comes after the run has ended is not counted; the bound
  // keeps a machine that runs far faster than measured from looping long.
  for (int attempt = 0; c.kills < wanted && attempt < 4 * wanted; ++attempt) {
    killAndRecover(random, c, c.kills + 1);
  }
  std::printf(
      "%d kills (%d runs ended before the kill), %d torn files, %d locks and %d temporary files "
      "left by the kills, %d cut short after the save file; after recovery %d stale outputs, %d "
      "miscounted calls, %d recoveries failed, %d temporary files left\n",
      c.kills, c.finishedFirst, c.torn, c.lockLeft, c.temporariesOfKills, c.cutAfterSaveFile,
      c.stale, c.duplicated, c.failedRecoveries, c.temporariesLeft);
  RecordProperty("kills", c.kills);
  EXPECT_GE(c.kills, wanted / 2) << "the kills came too late to hit the runs";
}

}  // namespace
}  // namespace kestrel
