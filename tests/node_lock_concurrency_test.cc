// Eight nodes finishing calls at the same moment: the lock lets them take
// turns, and the save file gains every call exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "node_processes.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::TempDir;

constexpr int kNodes = 8;

/// One round: all eight runs released together against a fresh board.
void eightNodesAtOnce() {
  TempDir board, out;
  testing::writeBoard(board, kNodes);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<testing::RunningNode> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.push_back(testing::startNode(board.path(), node, out.at(std::to_string(node) + ".txt"),
                                       gate[0], gate[1]));
  }
  close(gate[0]);
  close(gate[1]);  // all eight start now

  for (int node = 1; node <= kNodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    // Each run waits its turn: at most seven others of a few seconds each.
    testing::NodeEnding end = testing::waitForNode(nodes[node - 1], 120s);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_NE(end.output.find("Output file is updated."), std::string::npos) << end.output;
    EXPECT_EQ(end.output.find("PROGRAM CANCELLED"), std::string::npos) << end.output;
  }

  const std::string saved = testing::readFile(board.at("WC/CALLERS.TXT"));
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(testing::occurrences(saved, testing::boardCaller(node) + " "), 1)
        << "node " << node << " in\n"
        << saved;
  }
  EXPECT_FALSE(fileExists(board.at("KESTREL.PUK")));
  EXPECT_EQ(testing::temporaryFilesIn(board.path()), std::vector<std::string>{});
  EXPECT_EQ(testing::temporaryFilesIn(board.at("WC")), std::vector<std::string>{});
}

// Needs the node information, history and bulletin phases to fill the save
// file. KESTREL_LOCK_ROUNDS=10 repeats the round (each takes about 20 s).
TEST(NodeLockConcurrencyTest, EightNodesTakeTurns) {
  int rounds = 1;
  if (const char* v = std::getenv("KESTREL_LOCK_ROUNDS")) rounds = std::max(1, std::atoi(v));
  for (int round = 1; round <= rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    eightNodesAtOnce();
  }
}

}  // namespace
}  // namespace kestrel
