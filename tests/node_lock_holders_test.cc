// Real runs meeting lock holders that are not what they should be: a run
// killed outright, a process stopped or stuck with a lock on KESTREL.PUK,
// a backup tool that touches or locks a run's own lock file. No call that
// can be saved is lost, no two runs hold the lock at once, and no wait
// goes on without a word.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "node_processes.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempDir;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Waits until the lock file holds a run's line: the run holds the lock.
bool waitForHolder(const std::string& lock) {
  const auto deadline = Clock::now() + 10s;
  while (testing::readFile(lock).find("KESTREL lock of process") == std::string::npos) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

/// Another process that holds an fcntl write lock on a file: a backup
/// tool, a stuck network client, or a KESTREL run stopped while it held
/// the guard. `whole` locks the whole file (where a run's byte 1 allows),
/// otherwise byte 0, the guard's; `stopped` stops it (SIGSTOP) once it
/// holds the lock.
struct ForeignHolder {
  ForeignHolder(const std::string& path, bool whole, bool stopped) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      const int fd = open(path.c_str(), O_RDWR);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_len = whole ? 0 : 1;
      if (fd < 0 || fcntl(fd, F_SETLK, &range) != 0) _exit(1);
      ssize_t ignored = write(ready[1], "x", 1);
      (void)ignored;
      if (stopped) raise(SIGSTOP);
      for (;;) pause();
    }
    close(ready[1]);
    char c;
    held = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~ForeignHolder() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
  bool held = false;
};

/// A board with one call on each of `nodes` nodes.
struct Board {
  explicit Board(int nodes) { testing::writeBoard(board, nodes); }
  TempDir board, out;
  std::string lock = board.at("KESTREL.PUK");

  testing::RunningNode start(int node, bool unattended) {
    return testing::startNode(board.path(), node, out.at("screen" + std::to_string(node)), -1, -1,
                              "/dev/null", unattended);
  }
  bool logged(int node) {
    return testing::occurrences(testing::readFile(board.at("WC/CALLERS.TXT")),
                                testing::boardCaller(node) + " ") == 1;
  }
};

// A run killed outright leaves its lock file, fresh. The next node on the
// machine sees at once that its holder is gone and logs its call.
TEST(NodeLockHoldersTest, TheNextCallAfterAKilledHolderIsLoggedAtOnce) {
  Board b(2);
  // Without --unattended a run pauses with the lock held: killed there.
  const testing::RunningNode holder = b.start(1, false);
  ASSERT_TRUE(waitForHolder(b.lock));
  kill(holder.pid, SIGKILL);
  testing::waitForNode(holder, 10s);
  ASSERT_TRUE(testing::fileExists(b.lock));  // left behind, and fresh

  const auto start = Clock::now();
  const testing::NodeEnding next = testing::waitForNode(b.start(2, true), 30s);
  const double took = secondsSince(start);
  std::printf("the call after a killed holder: logged %.3f s after its start\n", took);
  RecordProperty("after_killed_holder_ms", static_cast<int>(took * 1000));
  EXPECT_EQ(next.status, 0) << next.output;
  EXPECT_TRUE(b.logged(2));
  EXPECT_LT(took, 5.0);
  EXPECT_FALSE(testing::fileExists(b.lock));
}

// A process that keeps a lock on KESTREL.PUK forever, or a run stopped
// while it holds the guard: a node that must break the stale lock waits
// one try for the guard, then says which process holds the lock and ends
// as "lock not obtained", leaving the file alone (no two holders).
TEST(NodeLockHoldersTest, AGuardThatCantBeHadEndsInPlainWordsAsLockNotObtained) {
  struct Case {
    const char* what;
    bool whole;
    bool stopped;
  };
  const Case cases[] = {
      {"a foreign lock on the whole file, forever", true, false},
      {"a stopped run holding the guard", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b(1);
    testing::writeFile(b.lock, "");
    testing::setModified(b.lock, static_cast<std::int64_t>(std::time(nullptr)) - 600);
    ForeignHolder foreign(b.lock, c.whole, c.stopped);
    ASSERT_TRUE(foreign.held);
    const auto start = Clock::now();
    const testing::NodeEnding end = testing::waitForNode(b.start(1, true), 60s);
    const double took = secondsSince(start);
    std::printf("%s: ended after %.3f s\n", c.what, took);
    EXPECT_EQ(end.status, 2) << end.output;
    EXPECT_NE(end.output.find("Unable to access KESTREL text files -- PROGRAM CANCELLED"),
              std::string::npos)
        << end.output;
    EXPECT_NE(end.output.find("Another process holds a lock on C:\\KESTREL.PUK (process " +
                              std::to_string(foreign.pid) + ")."),
              std::string::npos)
        << end.output;
    EXPECT_NE(end.output.find("End it or have it let go of the file"), std::string::npos);
    EXPECT_EQ(end.output.find("TRACEBACK"), std::string::npos);
    EXPECT_GE(took, 2.5);  // one try of the wait
    EXPECT_LT(took, 8.0);
    EXPECT_EQ(testing::readFile(b.lock), "");  // untouched: nobody holds it
    EXPECT_FALSE(b.logged(1));
  }
}

// A backup tool that touches a run's lock file or takes an fcntl lock on
// it while the run works: the run still knows the file as its own and
// removes it, and the next node logs its call without waiting.
TEST(NodeLockHoldersTest, ATouchedOrForeignLockedOwnLockIsStillRemoved) {
  struct Case {
    const char* what;
    bool touch;
    bool foreignLock;
    bool terminated;  ///< the run ends by SIGTERM instead
  };
  const Case cases[] = {
      {"touched", true, false, false},
      {"a foreign fcntl lock on it", false, true, false},
      {"touched, then the run stopped by SIGTERM", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board b(2);
    const testing::RunningNode first = b.start(1, false);
    ASSERT_TRUE(waitForHolder(b.lock));
    if (c.touch) {
      ASSERT_EQ(utimensat(AT_FDCWD, b.lock.c_str(), nullptr, 0), 0);
    }
    std::unique_ptr<ForeignHolder> foreign;
    if (c.foreignLock) {
      foreign = std::make_unique<ForeignHolder>(b.lock, false, false);
      ASSERT_TRUE(foreign->held);
    }
    if (c.terminated) kill(first.pid, SIGTERM);
    const testing::NodeEnding end = testing::waitForNode(first, 30s);
    if (c.terminated)
      EXPECT_TRUE(end.exited ? end.status == 128 + SIGTERM : end.status == SIGTERM) << end.status;
    else
      EXPECT_EQ(end.status, 0) << end.output;
    EXPECT_FALSE(testing::fileExists(b.lock)) << "the run left its own lock behind";
    const auto start = Clock::now();
    const testing::NodeEnding next = testing::waitForNode(b.start(2, true), 30s);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_EQ(b.logged(1), !c.terminated);
    EXPECT_TRUE(b.logged(2));
  }
}

// Any number of nodes started together in unattended mode: every call is
// logged once, however long the queue. CI runs 32 nodes;
// KESTREL_QUEUE_NODES=255 runs the board's every node.
TEST(NodeLockHoldersTest, AQueueOfAnyLengthDrains) {
  const int nodes = std::min(255, testing::countFromEnvironment("KESTREL_QUEUE_NODES", 32));
  Board b(nodes);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<testing::RunningNode> runs;
  for (int node = 1; node <= nodes; ++node)
    runs.push_back(testing::startNode(b.board.path(), node,
                                      b.out.at("screen" + std::to_string(node)), gate[0], gate[1],
                                      "/dev/null", true));
  close(gate[0]);
  const auto start = Clock::now();
  close(gate[1]);  // all of them start now
  int ended = 0, logged = 0;
  for (int node = 1; node <= nodes; ++node) {
    const testing::NodeEnding end = testing::waitForNode(runs[node - 1], 200s);
    if (end.exited && end.status == 0)
      ++ended;
    else
      ADD_FAILURE() << "node " << node << " ended with " << end.status << ":\n" << end.output;
  }
  const double took = secondsSince(start);
  for (int node = 1; node <= nodes; ++node) logged += b.logged(node) ? 1 : 0;
  std::printf(
      "%d nodes started together, unattended: %d calls logged, the last run ended "
      "after %.2f s\n",
      nodes, logged, took);
  RecordProperty("queue_logged", logged);
  EXPECT_EQ(ended, nodes);
  EXPECT_EQ(logged, nodes);
  EXPECT_FALSE(testing::fileExists(b.lock));
}

}  // namespace
}  // namespace kestrel
