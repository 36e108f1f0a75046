// One board on several machines, on one host. Each "machine" is a mount of
// the one board directory through a FUSE file system of its own (bindfs):
// its own caches of names, attributes and file data, its own fcntl locks
// (the kernel keeps them per mount, so none passes between machines), and
// a handle of a file that another machine removed answers ENOENT
// (hard_remove). Names and attributes are looked up afresh at each use, as
// NFS's close-to-open rule does at each open: a share that keeps a file's
// size for a second across opens hands a run the save file as it was, and
// loses calls whatever the lock does (the guide says which mount options
// keep that from happening). Each machine's
// nodes run in UTS and PID namespaces of their own, with the same host name
// on every machine, so host names and process numbers repeat across them.
// Every call must land in the save file exactly once, and a holder killed
// on one machine must be taken over by another within its lease and a
// second.
//
// CI runs a short version: 2 machines of 2 nodes, a few takes each.
// KESTREL_MACHINE_TAKES=625 runs 4 machines of 4 nodes with 625 takes per
// node and prints the figures. Skipped where FUSE mounts or namespaces
// can't be had (not root, no /dev/fuse, no bindfs).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/lock_line.h"
#include "node_processes.h"
#include "run/node_lock.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;

constexpr std::size_t kRecordSize = 238;
constexpr char kHostName[] = "bbsbox";

/// The board directory and its mounts, one a machine.
class Machines {
 public:
  explicit Machines(int count) {
    for (int m = 0; m < count; ++m) {
      const std::string at = mounts_.at("m" + std::to_string(m));
      std::filesystem::create_directories(at);
      // KESTREL_MACHINES_CACHE_SECONDS keeps names and attributes cached
      // that long instead, to see what such a share costs.
      const std::string cache =
          std::to_string(testing::countFromEnvironment("KESTREL_MACHINES_CACHE_SECONDS", 0));
      const std::string command = "bindfs -o hard_remove,attr_timeout=" + cache +
                                  ",entry_timeout=" + cache + " '" + real_.path() + "' '" + at +
                                  "' 2>/dev/null";
      if (std::system(command.c_str()) != 0) return;
      paths_.push_back(at);
    }
    struct stat a, b;
    ready_ = static_cast<int>(paths_.size()) == count && stat(paths_[0].c_str(), &a) == 0 &&
             stat(real_.path().c_str(), &b) == 0 && a.st_dev != b.st_dev;
  }
  ~Machines() {
    for (const std::string& at : paths_)
      std::system(("fusermount -u '" + at + "' 2>/dev/null || umount -l '" + at + "'").c_str());
  }
  bool ready() const { return ready_; }
  const TempDir& real() const { return real_; }
  const std::string& at(int machine) const { return paths_[machine]; }

 private:
  TempDir real_, mounts_;
  std::vector<std::string> paths_;
  bool ready_ = false;
};

/// Runs `work` in a process of its own in new UTS and PID namespaces named
/// kHostName, as the first process there; returns its pid (outside).
template <typename Work>
pid_t onMachine(Work work) {
  const pid_t outer = fork();
  if (outer != 0) return outer;
  if (unshare(CLONE_NEWUTS | CLONE_NEWPID) != 0) _exit(120);
  if (sethostname(kHostName, sizeof kHostName - 1) != 0) _exit(121);
  const pid_t first = fork();  // pid 1 of the new namespace
  if (first == 0) {
    // Killing the machine (its process outside) kills everything on it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The /proc seen here is the host's, where this namespace's process
    // numbers name other processes: a sanitized build's leak check, which
    // reads its own threads there, cannot run and would fail every node.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    _exit(work());
  }
  int st = 0;
  waitpid(first, &st, 0);
  _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 122);
}

/// Whether this host lets a test make machines at all.
bool machinesPossible() {
  if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0 ||
      std::system("command -v bindfs >/dev/null 2>&1") != 0)
    return false;
  const pid_t p = onMachine([] { return 0; });
  int st = 0;
  waitpid(p, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

std::string callerOf(int machine, int node, int take) {
  char name[32];
  std::snprintf(name, sizeof name, "M%dN%dT%03d", machine, node, take);
  return name;
}

/// One run of node `node` in `dir`, unattended; its exit status.
int runNode(const std::string& dir, int node) {
  const std::string screen = "/tmp/.kestrel-machines-screen-" + std::to_string(getpid());
  const testing::RunningNode r = testing::startNode(dir, node, screen, -1, -1, "/dev/null", true);
  const testing::NodeEnding end = testing::waitForNode(r, 300s);
  std::remove(screen.c_str());
  // What a failed run showed goes with the test's own output.
  if (!end.exited || end.status != 0)
    std::fprintf(stderr, "node %d ended with %d:\n%s\n", node, end.status, end.output.c_str());
  return end.exited ? end.status : 128 + end.status;
}

/// Puts a new call on node `node`'s record, through the machine's mount.
void newCall(const std::string& dir, int node, const std::string& caller) {
  testing::NodeRecordSpec r;
  r.name = caller;
  const std::string record = testing::nodeRecord(r);
  const int fd = open((dir + "/WC/NODEINFO.DAT").c_str(), O_WRONLY);
  if (fd < 0) return;
  const ssize_t n =
      pwrite(fd, record.data(), record.size(), static_cast<off_t>(node * kRecordSize));
  (void)n;
  close(fd);
}

struct Tally {
  int runs = 0, failedRuns = 0, lostCalls = 0, doubledCalls = 0;
};

/// Sanitizer builds: LeakSanitizer can't look at a process in a PID
/// namespace of its own, and every run there would end in its failure.
bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

TEST(NodeLockMachinesTest, NodesOnSeveralMachinesTakeTurnsAndLoseNoCall) {
  if (!machinesPossible() || sanitized()) GTEST_SKIP() << "no FUSE mounts or namespaces here";
  const int wanted = testing::countFromEnvironment("KESTREL_MACHINE_TAKES", 0);
  const int machines = wanted ? 4 : 2, nodes = wanted ? 4 : 2;
  const int takesEach = wanted ? wanted : 6;
  // Calls enough in one trial to stay among the save file's 300.
  const int perTrial = std::min(takesEach, 299 / (machines * nodes));
  Machines m(machines);
  if (!m.ready()) GTEST_SKIP() << "bindfs could not mount the board";
  testing::writeBoard(m.real(), machines * nodes);
  Tally t;
  const auto started = std::chrono::steady_clock::now();
  for (int done = 0; done < takesEach; done += perTrial) {
    const int takes = std::min(perTrial, takesEach - done);
    std::remove(m.real().at("WC/CALLERS.TXT").c_str());
    std::vector<pid_t> running;
    for (int machine = 0; machine < machines; ++machine) {
      const std::string dir = std::getenv("KESTREL_MACHINES_ONE_MOUNT") ? m.at(0) : m.at(machine);
      running.push_back(onMachine([&, machine, dir] {
        std::vector<pid_t> loops;
        for (int n = 1; n <= nodes; ++n) {
          const int node = machine * nodes + n;
          const pid_t loop = fork();
          if (loop == 0) {
            int failed = 0;
            for (int take = done; take < done + takes; ++take) {
              newCall(dir, node, callerOf(machine, n, take));
              failed += runNode(dir, node) != 0;
            }
            _exit(failed);
          }
          loops.push_back(loop);
        }
        int failed = 0;
        for (const pid_t loop : loops) {
          int st = 0;
          waitpid(loop, &st, 0);
          failed += WIFEXITED(st) ? WEXITSTATUS(st) : takes;
        }
        return failed;
      }));
    }
    for (const pid_t p : running) {
      int st = 0;
      waitpid(p, &st, 0);
      t.failedRuns += WIFEXITED(st) ? WEXITSTATUS(st) : machines * nodes * takes;
    }
    t.runs += machines * nodes * takes;
    const std::string saved = readFile(m.real().at("WC/CALLERS.TXT"));
    for (int machine = 0; machine < machines; ++machine)
      for (int n = 1; n <= nodes; ++n)
        for (int take = done; take < done + takes; ++take) {
          const int seen = testing::occurrences(saved, callerOf(machine, n, take) + " ");
          t.lostCalls += seen == 0;
          t.doubledCalls += seen > 1;
          EXPECT_EQ(seen, 1) << callerOf(machine, n, take) << " in the save file";
        }
    EXPECT_FALSE(fileExists(m.real().at("KESTREL.PUK")));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(t.failedRuns, 0);
  std::printf(
      "%d machines x %d nodes, %d takes each: %d runs in %.1f s, %d failed, %d calls "
      "lost, %d doubled\n",
      machines, nodes, takesEach, t.runs, seconds, t.failedRuns, t.lostCalls, t.doubledCalls);
}

// The holder is killed on one machine while it holds the lock (in its
// final pause); a node of another machine, waiting, takes over within the
// lease and a second: it can't see the holder's process or its lock, only
// that its heartbeat stopped.
TEST(NodeLockMachinesTest, AHolderKilledOnAnotherMachineIsTakenOverWithinItsLease) {
  if (!machinesPossible() || sanitized()) GTEST_SKIP() << "no FUSE mounts or namespaces here";
  Machines m(2);
  if (!m.ready()) GTEST_SKIP() << "bindfs could not mount the board";
  testing::writeBoard(m.real(), 2);
  const std::string lock = m.real().at("KESTREL.PUK");
  // The holder: attended, so it holds the lock through its 2-second pause.
  const std::string first = m.at(0);
  const pid_t holder = onMachine([&] {
    testing::waitForNode(testing::startNode(first, 1, "/dev/null"), 30s);
    return 0;
  });
  ASSERT_TRUE(testing::waitForFile(lock, 10s));
  const std::string held = readFile(lock);
  ASSERT_TRUE(readLockLine(held)) << held;
  // The other machine's node starts waiting, then the holder dies.
  const std::string second = m.at(1);
  const pid_t waiter = onMachine([&] { return runNode(second, 2); });
  std::this_thread::sleep_for(500ms);
  kill(holder, SIGKILL);  // the machine's first process: its namespace goes with it
  const auto killedAt = std::chrono::steady_clock::now();
  int st = 0;
  waitpid(holder, &st, 0);
  while (fileExists(lock) && readFile(lock) == held &&
         std::chrono::steady_clock::now() - killedAt < 30s)
    std::this_thread::sleep_for(5ms);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  waitpid(waiter, &st, 0);
  EXPECT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_LE(took, kLockLeaseSeconds + 1.0) << "taken over after " << took << " s";
  EXPECT_GE(took, kLockLeaseSeconds - 1.0) << "taken over before its lease was out";
  std::printf("a holder killed on another machine: taken over after %.2f s\n", took);
}

}  // namespace
}  // namespace kestrel
