// A run stopped by a signal: what it leaves behind on the board.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "node_processes.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::TempDir;

TEST(NodeLockSignalTest, SignalWhileHoldingTheLockLeavesNothingBehind) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir board, out;
    testing::writeBoard(board, 2);
    const std::string lock = board.at("KESTREL.PUK");

    // The final message pauses 2 seconds while the lock is held.
    testing::RunningNode node = testing::startNode(board.path(), 1, out.at("1.txt"));
    ASSERT_TRUE(testing::waitForFile(lock, 10s));
    kill(node.pid, sig);
    testing::NodeEnding end = testing::waitForNode(node, 10s);
    EXPECT_TRUE(end.exited) << "killed before its handler was in place";
    EXPECT_EQ(end.status, 128 + sig);
    EXPECT_FALSE(fileExists(lock));
    EXPECT_EQ(testing::temporaryFilesIn(board.path()), std::vector<std::string>{});
    EXPECT_EQ(testing::temporaryFilesIn(board.at("WC")), std::vector<std::string>{});

    // The next run finds no lock and goes straight through.
    const auto started = std::chrono::steady_clock::now();
    testing::RunningNode next = testing::startNode(board.path(), 2, out.at("2.txt"));
    testing::NodeEnding nextEnd = testing::waitForNode(next, 30s);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(nextEnd.exited);
    EXPECT_EQ(nextEnd.status, 0);
    EXPECT_NE(nextEnd.output.find("Output file is updated."), std::string::npos) << nextEnd.output;
    EXPECT_LT(took, 4500ms) << "waited for a lock that should be gone";
    EXPECT_FALSE(fileExists(lock));
  }
}

TEST(NodeLockSignalTest, SignalWhileWaitingLeavesTheOtherNodesLock) {
  TempDir board, out;
  testing::writeBoard(board, 1);
  const std::string lock = board.at("KESTREL.PUK");
  testing::writeFile(lock, "");  // another node at work, just now

  testing::RunningNode node = testing::startNode(board.path(), 1, out.at("1.txt"));
  std::this_thread::sleep_for(700ms);  // well into the first try's pause
  kill(node.pid, SIGTERM);
  testing::NodeEnding end = testing::waitForNode(node, 10s);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 128 + SIGTERM);
  EXPECT_TRUE(fileExists(lock));
}

}  // namespace
}  // namespace kestrel
