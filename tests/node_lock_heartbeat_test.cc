// The lock's heartbeat and its lease, with real runs: a holder at work keeps
// its lock's time fresh, a stopped one does not; a holder stopped past its
// lease is taken over and, resumed, writes nothing more; a run killed at
// any moment leaves no lock, or one whose holder is plainly gone, and the
// next node goes straight through.
//
// CI runs a few kills. KESTREL_KILL_TRIALS=1000 runs a thousand and prints
// the figures.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>

#include "host/lock_line.h"
#include "node_processes.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;

std::int64_t modifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

/// A watch on `dir` for the lock file's making, set before the run that
/// makes it starts: a run quicker than the test to its lock is seen too.
/// -1 when inotify cannot be had.
int watchForLock(const std::string& dir) {
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return -1;
  if (inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/// Stops `pid` the moment the watch `fd` (from watchForLock, closed here)
/// tells of the lock file, as close to its creation as the system lets a
/// watcher act. False when it never came.
bool stopWhenLocked(int fd, pid_t pid, std::chrono::seconds limit) {
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool stopped = false;
  while (!stopped && std::chrono::steady_clock::now() < deadline) {
    // Asleep in the system until the news comes: woken at once.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    for (ssize_t at = 0; at < n && !stopped;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len && std::string(e->name) == "KESTREL.PUK") stopped = kill(pid, SIGSTOP) == 0;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(fd);
  return stopped;
}

TEST(NodeLockHeartbeatTest, AHolderAtWorkBeatsAndAStoppedOneDoesNot) {
  TempDir board, out;
  testing::writeBoard(board, 1);
  const std::string lock = board.at("KESTREL.PUK");
  // The final message pauses 2 seconds while the lock is held.
  testing::RunningNode node = testing::startNode(board.path(), 1, out.at("1.txt"));
  ASSERT_TRUE(testing::waitForFile(lock, 10s));
  const std::optional<LockLine> line = readLockLine(readFile(lock));
  ASSERT_TRUE(line) << readFile(lock);
  EXPECT_EQ(line->pid, node.pid);
  EXPECT_GT(line->leaseSeconds, 0);
  const std::int64_t first = modifiedNs(lock);
  std::this_thread::sleep_for(1300ms);
  const std::int64_t beaten = modifiedNs(lock);
  EXPECT_GT(beaten, first) << "no beat in 1.3 s";

  kill(node.pid, SIGSTOP);
  std::this_thread::sleep_for(100ms);  // a beat under way lands
  const std::int64_t stopped = modifiedNs(lock);
  std::this_thread::sleep_for(1300ms);
  EXPECT_EQ(modifiedNs(lock), stopped) << "a stopped run beat";
  kill(node.pid, SIGCONT);
  const testing::NodeEnding end = testing::waitForNode(node, 20s);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 0) << end.output;
  EXPECT_FALSE(fileExists(lock));
}

// The holder is stopped as soon as it holds the lock, before it has put
// its files in place. The next node waits out the lease and takes over;
// the first, resumed, finds its lock gone at its next file, writes nothing
// more, and ends "lock not obtained". No call that the second logged is
// lost.
TEST(NodeLockHeartbeatTest, AHolderStoppedPastItsLeaseIsTakenOverAndWritesNothingMore) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir board, out;
    testing::writeBoard(board, 2);
    // Bulletins enough that the stop lands before the last of them.
    std::string config = readFile(board.at("KESTREL.CFG"));
    for (int i = 1; i <= 50; ++i) config += "WRITE=C:\\WC\\B" + std::to_string(i) + ".BBS\r\n";
    testing::writeFile(board.at("KESTREL.CFG"), config);

    const int watch = watchForLock(board.path());
    testing::RunningNode first = testing::startNode(board.path(), 1, out.at("1.txt"));
    ASSERT_TRUE(stopWhenLocked(watch, first.pid, 10s));
    const auto stoppedAt = std::chrono::steady_clock::now();
    testing::RunningNode second = testing::startNode(board.path(), 2, out.at("2.txt"));
    const testing::NodeEnding secondEnd = testing::waitForNode(second, 60s);
    const auto secondTook = std::chrono::steady_clock::now() - stoppedAt;
    kill(first.pid, SIGCONT);
    const testing::NodeEnding firstEnd = testing::waitForNode(first, 30s);

    EXPECT_EQ(secondEnd.status, 0) << secondEnd.output;
    // The lease (10 s), a look, its 51 files flushed one by one, and the
    // run's own 2 seconds at its end.
    EXPECT_GT(secondTook, 10s);
    EXPECT_LT(secondTook, 40s);
    const std::string saved = readFile(board.at("WC/CALLERS.TXT"));
    EXPECT_EQ(testing::occurrences(saved, testing::boardCaller(2) + " "), 1) << saved;
    if (firstEnd.status == 0 && firstEnd.output.find("updated.") != std::string::npos &&
        testing::occurrences(saved, testing::boardCaller(1) + " ") == 1)
      continue;  // it had written all before the stop: try again
    EXPECT_TRUE(firstEnd.exited);
    EXPECT_EQ(firstEnd.status, 2) << firstEnd.output;
    EXPECT_NE(firstEnd.output.find("Another node took the lock over while this run was held up."),
              std::string::npos)
        << firstEnd.output;
    EXPECT_NE(readFile(board.at("KESTREL.ERR")).find("LOCK TAKEN OVER BY ANOTHER NODE"),
              std::string::npos);
    for (int i = 1; i <= 50; ++i) {
      const std::string bulletin = readFile(board.at("WC/B" + std::to_string(i) + ".BBS"));
      EXPECT_NE(bulletin.find(testing::boardCaller(2)), std::string::npos)
          << "B" << i << ".BBS lost the second node's call";
    }
    EXPECT_FALSE(fileExists(board.at("KESTREL.PUK")));
    return;
  }
  GTEST_SKIP() << "each time the first run had written everything before it could be stopped";
}

TEST(NodeLockHeartbeatTest, AKillAtAnyMomentLeavesNoEmptyLockAndTheNextNodeGoesThrough) {
  const int trials = testing::countFromEnvironment("KESTREL_KILL_TRIALS", 40);
  TempDir board, out;
  testing::writeBoard(board, 2);
  const std::string lock = board.at("KESTREL.PUK");
  std::mt19937 random(std::random_device{}());
  int leftLocks = 0, emptyLocks = 0, slowNext = 0;
  double slowest = 0;
  for (int trial = 0; trial < trials; ++trial) {
    testing::RunningNode victim =
        testing::startNode(board.path(), 1, out.at("victim.txt"), -1, -1, "/dev/null", true);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 12000));
    kill(victim.pid, SIGKILL);
    testing::waitForNode(victim, 10s);
    if (fileExists(lock)) {
      ++leftLocks;
      const std::string text = readFile(lock);
      const std::optional<LockLine> line = readLockLine(text);
      if (!line) ++emptyLocks;
      EXPECT_TRUE(line) << "trial " << trial << " left the lock without its line: \"" << text
                        << "\"";
    }
    // Every kill leaves the next node nothing to wait for.
    const auto started = std::chrono::steady_clock::now();
    testing::RunningNode next =
        testing::startNode(board.path(), 2, out.at("next.txt"), -1, -1, "/dev/null", true);
    const testing::NodeEnding end = testing::waitForNode(next, 30s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    slowest = std::max(slowest, took);
    EXPECT_EQ(end.status, 0) << end.output;
    if (took > 1.0) ++slowNext;
    EXPECT_FALSE(fileExists(lock));
  }
  // Killed runs leave their temporary files to the sweep; none is of the
  // lock when the sweep has run.
  EXPECT_EQ(slowNext, 0) << "next runs slower than 1 s";
  std::printf("%d kills: %d left a lock (each with its line), %d empty; next run at most %.3f s\n",
              trials, leftLocks, emptyLocks, slowest);
}

}  // namespace
}  // namespace kestrel
