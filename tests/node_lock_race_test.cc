// Nodes meeting at a stale lock: a lock file left behind by a run that died
// long ago, and several nodes finishing calls at the same moment. Each of
// them must break or wait for the lock in turn, so that every call lands in
// the save file exactly once (two holders at once lose one of the updates)
// and no run ends with a failure.
//
// CI runs a few trials. KESTREL_RACE_TRIALS=150 runs 150 trials of 4 nodes
// and a fifth as many of 8 nodes; the figures are printed at the end. The
// same trials run on a FUSE file system that keeps no deleted file open
// (bindfs -o hard_remove: a handle whose file another node deleted answers
// ENOENT), without and with its locks passed on, where the machine can
// mount one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "node_processes.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

/// Trials of one size that run side by side, each on its own board.
constexpr int kTrialsAtOnce = 4;

/// What one trial found wrong: calls missing or doubled, runs that failed.
struct TrialResult {
  int lostCalls = 0;
  int doubledCalls = 0;
  int failedRuns = 0;
  std::vector<std::string> faults;
};

/// One board with a stale lock and `nodes` runs started on it together,
/// in the temporary directory or in `under`.
class Trial {
 public:
  explicit Trial(int nodes, const std::string& under = "") : nodes_(nodes), board_(under) {
    testing::writeBoard(board_, nodes);
    const std::string lock = board_.at("KESTREL.PUK");
    testing::writeFile(lock, "");
    testing::setModified(lock, static_cast<std::int64_t>(std::time(nullptr)) - 600);
    // Keys that end the run's own pauses (or a try of the wait, early).
    testing::writeFile(out_.at("keys"), "\r\r\r");
  }

  void start(int gateRead, int gateWrite) {
    for (int node = 1; node <= nodes_; ++node) {
      runs_.push_back(testing::startNode(board_.path(), node,
                                         out_.at("screen" + std::to_string(node) + ".txt"),
                                         gateRead, gateWrite, out_.at("keys")));
    }
  }

  TrialResult finish() {
    TrialResult r;
    for (int node = 1; node <= nodes_; ++node) {
      // A run waits for at most the others ahead of it, a few seconds each.
      const testing::NodeEnding end = testing::waitForNode(runs_[node - 1], 180s);
      const bool ok = end.exited && end.status == 0 &&
                      end.output.find(" updated.") != std::string::npos &&
                      end.output.find("TRACEBACK") == std::string::npos &&
                      end.output.find("ECode error") == std::string::npos &&
                      end.output.find("CANCELLED") == std::string::npos;
      if (!ok) {
        ++r.failedRuns;
        r.faults.push_back("node " + std::to_string(node) + " ended with status " +
                           std::to_string(end.status) + ":\n" + end.output);
      }
    }
    const std::string saved = testing::readFile(board_.at("WC/CALLERS.TXT"));
    for (int node = 1; node <= nodes_; ++node) {
      const int seen = testing::occurrences(saved, testing::boardCaller(node) + " ");
      if (seen == 0) ++r.lostCalls;
      if (seen > 1) ++r.doubledCalls;
      if (seen != 1)
        r.faults.push_back("node " + std::to_string(node) + "'s call stands " +
                           std::to_string(seen) + " times in the save file");
    }
    if (testing::fileExists(board_.at("KESTREL.PUK"))) r.faults.push_back("lock file left");
    for (const std::string& dir : {board_.path(), board_.at("WC")}) {
      for (const std::string& name : testing::temporaryFilesIn(dir))
        r.faults.push_back("temporary file left: " + name);
    }
    return r;
  }

 private:
  int nodes_;
  TempDir board_, out_;
  std::vector<testing::RunningNode> runs_;
};

struct Tally {
  int trials = 0, lossyTrials = 0, lostCalls = 0, doubledCalls = 0, failedRuns = 0;
};

/// Runs `trials` trials of `nodes` nodes, a few boards at a time, in the
/// temporary directory or in `under`.
Tally runTrials(int nodes, int trials, const std::string& under = "") {
  Tally t;
  while (t.trials < trials) {
    const int batch = std::min(kTrialsAtOnce, trials - t.trials);
    std::vector<std::unique_ptr<Trial>> running;
    int gate[2];
    EXPECT_EQ(pipe(gate), 0);
    for (int i = 0; i < batch; ++i) {
      running.push_back(std::make_unique<Trial>(nodes, under));
      running.back()->start(gate[0], gate[1]);
    }
    close(gate[0]);
    close(gate[1]);  // every run of the batch starts now
    for (auto& trial : running) {
      ++t.trials;
      const TrialResult r = trial->finish();
      SCOPED_TRACE("trial " + std::to_string(t.trials) + " of " + std::to_string(nodes) + " nodes");
      for (const std::string& fault : r.faults) ADD_FAILURE() << fault;
      if (r.lostCalls > 0) ++t.lossyTrials;
      t.lostCalls += r.lostCalls;
      t.doubledCalls += r.doubledCalls;
      t.failedRuns += r.failedRuns;
    }
  }
  std::printf("%d nodes: %d trials, %d lost a call (%d calls lost, %d doubled), %d runs failed\n",
              nodes, t.trials, t.lossyTrials, t.lostCalls, t.doubledCalls, t.failedRuns);
  return t;
}

TEST(NodeLockRaceTest, NodesBreakingOneStaleLockLoseNoCall) {
  const int trials = testing::countFromEnvironment("KESTREL_RACE_TRIALS", kTrialsAtOnce);
  const Tally four = runTrials(4, trials);
  const Tally eight = runTrials(8, std::max(1, trials / 5));
  RecordProperty("trials_of_4", four.trials);
  RecordProperty("trials_of_8", eight.trials);
  EXPECT_EQ(four.lostCalls + eight.lostCalls, 0);
  EXPECT_EQ(four.failedRuns + eight.failedRuns, 0);
}

/// std::system without the descriptors this process holds: the file
/// system's daemon outlives the command, and a descriptor it kept (a lock
/// held by whoever started the suite, say) would stay open as long as the
/// mount lives.
int systemWithoutInheritedFiles(const std::string& command) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// A bindfs mount of a fresh directory, gone again at the end.
class FuseMount {
 public:
  explicit FuseMount(const std::string& options) {
    if (std::system("command -v bindfs >/dev/null 2>&1") != 0) {
      why_ = "bindfs is not installed";
      return;
    }
    const std::string command =
        "bindfs " + options + " '" + under_.path() + "' '" + at_.path() + "' >/dev/null 2>&1";
    if (systemWithoutInheritedFiles(command) != 0) {
      why_ = "bindfs could not mount (no /dev/fuse, or no right to mount)";
      return;
    }
    mounted_ = true;
  }
  ~FuseMount() {
    if (mounted_) {
      // A mount still busy is let go lazily rather than left behind.
      const std::string command = "fusermount -u '" + at_.path() + "' 2>/dev/null || umount '" +
                                  at_.path() + "' 2>/dev/null || fusermount -uz '" + at_.path() +
                                  "' 2>/dev/null";
      if (std::system(command.c_str()) != 0)
        std::printf("could not unmount %s\n", at_.path().c_str());
    }
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return at_.path(); }

 private:
  TempDir under_, at_;
  bool mounted_ = false;
  std::string why_;
};

TEST(NodeLockRaceTest, NodesOnAFileSystemThatKeepsNoDeletedFileOpenLoseNoCall) {
  const int trials = testing::countFromEnvironment("KESTREL_RACE_TRIALS", kTrialsAtOnce);
  struct Kind {
    const char* what;
    const char* options;
  };
  const Kind kinds[] = {
      {"FUSE, locks kept by the kernel", "-o hard_remove"},
      {"FUSE, locks passed on to the file system below",
       "-o hard_remove --multithreaded --enable-lock-forwarding"},
  };
  int mounted = 0;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    FuseMount mount(kind.options);
    if (!mount.mounted()) {
      std::printf("no FUSE race test here (%s): %s\n", kind.what, mount.why().c_str());
      continue;
    }
    ++mounted;
    std::printf("%s:\n", kind.what);
    const Tally four = runTrials(4, trials, mount.path());
    EXPECT_EQ(four.lostCalls, 0);
    EXPECT_EQ(four.failedRuns, 0);
  }
  if (mounted > 0) return;
  // CI installs bindfs: where the machine has FUSE, the test must run.
  const bool required = std::getenv("CI") && access("/dev/fuse", R_OK | W_OK) == 0 &&
                        std::system("command -v bindfs >/dev/null 2>&1") == 0;
  if (required) FAIL() << "FUSE is there, yet no file system could be mounted";
  GTEST_SKIP() << "no FUSE file system could be mounted here";
}

TEST(NodeLockRaceTest, AWaitingNodeTakesAReleasedLockWithinATenth) {
  using Clock = std::chrono::steady_clock;
  Clock::duration slowest{};
  for (int release = 0; release < 3; ++release) {
    TempDir board, out;
    testing::writeBoard(board, 1);
    const std::string lock = board.at("KESTREL.PUK");
    testing::writeFile(lock, "");  // another node at work, just now
    testing::RunningNode node = testing::startNode(board.path(), 1, out.at("screen.txt"));
    // Into the first try's pause, at a moment that is no tenth of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1230 + 17 * release));
    ASSERT_EQ(unlink(lock.c_str()), 0);
    const Clock::time_point released = Clock::now();
    ASSERT_TRUE(testing::waitForFile(lock, 10s));  // the waiting node's own lock
    slowest = std::max(slowest, Clock::now() - released);
    const testing::NodeEnding end = testing::waitForNode(node, 30s);
    EXPECT_NE(end.output.find("Output file is updated."), std::string::npos) << end.output;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count();
  std::printf("slowest take-over of a released lock: %lld ms\n", static_cast<long long>(ms));
  RecordProperty("slowest_takeover_ms", static_cast<int>(ms));
  // A tenth of a second, and room for a loaded machine.
  EXPECT_LT(slowest, std::chrono::milliseconds(250));
}

}  // namespace
}  // namespace kestrel
