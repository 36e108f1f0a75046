#include "host/temporaries.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/fake_host.h"
#include "host/files.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::fileExists;
using testing::listDir;
using testing::TempDir;
using testing::writeFile;

/// The name this process gives a temporary file, seen while one is open,
/// cut into what comes before the pid and what comes after it.
struct TemporaryPattern {
  std::string beforePid, afterPid;
  /// The same name with another pid and another number.
  std::string withPid(long pid, int n) const {
    return beforePid + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
  }
};

TemporaryPattern ownPattern(FakeHost& host, const TempDir& dir) {
  ReplacedFile writing(host, "C:\\PROBE.TXT", false);
  std::string name;
  for (const std::string& n : listDir(dir.path())) {
    if (n.rfind(".kestrel-", 0) == 0) name = n;
  }
  const std::string pid = "-" + std::to_string(getpid()) + "-";
  const std::size_t at = name.rfind(pid);
  EXPECT_NE(at, std::string::npos) << name;
  return {name.substr(0, at + 1), name.substr(at + pid.size() - 1)};
}

/// A pid that no process has any more.
long deadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(TemporariesTest, TemporaryFileNamesTheMachineAndTheProcess) {
  TempDir dir;
  FakeHost host(dir.path());
  const TemporaryPattern p = ownPattern(host, dir);
  char machine[256] = {};
  gethostname(machine, sizeof machine - 1);
  EXPECT_EQ(p.beforePid.rfind(".kestrel-", 0), 0u);
  EXPECT_NE(p.beforePid.find(std::string(machine).substr(0, 8)), std::string::npos) << p.beforePid;
  EXPECT_EQ(p.afterPid.substr(p.afterPid.size() - 4), ".tmp");
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{});  // removed with its writer
}

// The number and the name are asked of the system once per process: a
// child made by fork() must name itself in its files and its lock, not the
// parent it was copied from.
TEST(TemporariesTest, AForkedChildNamesItselfNotItsParent) {
  const long parent = processNumber();
  ASSERT_EQ(parent, static_cast<long>(getpid()));
  const std::string machine = machineName();
  const pid_t child = fork();
  if (child == 0) {
    TempDir dir;
    FakeHost host(dir.path());
    const std::string own = "-" + std::to_string(getpid()) + "-";
    const bool named = processNumber() == static_cast<long>(getpid()) &&
                       processNumber() != parent && machineName() == machine &&
                       temporaryName(host).find(own) != std::string::npos;
    _exit(named ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(processNumber(), parent);
}

TEST(TemporariesTest, LeftTemporariesOfGoneRunsAreRemoved) {
  TempDir dir;
  FakeHost host(dir.path());
  const TemporaryPattern own = ownPattern(host, dir);
  const std::int64_t now = host.wallSeconds();
  const std::int64_t hour = kLeftTemporaryAgeSeconds;
  struct Case {
    std::string name;
    std::int64_t age;
    bool removed;
  };
  const Case cases[] = {
      {own.withPid(deadPid(), 1), 5, true},          // this machine, process gone
      {own.withPid(getppid(), 2), 5, false},         // this machine, process alive
      {own.withPid(getpid(), 3), 5, false},          // this very run
      {own.withPid(getppid(), 4), hour + 5, true},   // alive, but no run writes that long
      {".kestrel-other-box-4242-77.tmp", 5, false},  // another machine: only by age
      {".kestrel-other-box-4242-78.tmp", hour - 5, false},
      {".kestrel-other-box-4242-79.tmp", hour + 5, true},
      {".kestrel-4242-80.tmp", 5, false},  // named by an earlier version
      {".kestrel-4242-81.tmp", hour + 5, true},
      {".kestrel-other-box-12x-81.tmp", hour + 5, false},  // not a name the writer gives
      {".kestrel--81.tmp", hour + 5, false},
      {"kestrel-4242-82.tmp", hour + 5, false},
      {".kestrel-4242-83.tmp.bak", hour + 5, false},
      {"BULLETIN.TMP", hour + 5, false},
  };
  for (const Case& c : cases) {
    writeFile(dir.at("BULL/" + c.name), "partial");
    testing::setModified(dir.at("BULL/" + c.name), now - c.age);
  }
  mkdir(dir.at("BULL/.kestrel-4242-84.tmp").c_str(), 0755);  // a directory is never removed
  testing::setModified(dir.at("BULL/.kestrel-4242-84.tmp"), now - 2 * hour);
  writeFile(dir.at("OTHER/.kestrel-4242-85.tmp"), "partial");  // not a directory written
  testing::setModified(dir.at("OTHER/.kestrel-4242-85.tmp"), now - 2 * hour);

  const std::vector<std::string> removed = removeLeftTemporaries(
      host, {"C:\\BULL\\A.BBS", "c:\\bull\\B.BBS", "C:\\MISSING\\C.BBS", ""}, hour);
  for (const Case& c : cases) {
    EXPECT_EQ(fileExists(dir.at("BULL/" + c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(fileExists(dir.at("BULL/.kestrel-4242-84.tmp")));
  EXPECT_TRUE(fileExists(dir.at("OTHER/.kestrel-4242-85.tmp")));
  EXPECT_EQ(removed.size(), 4u);  // each directory swept once, each file named once

  // Housekeeping never fails the run: a directory that cannot be listed is left.
  writeFile(dir.at("BULL/.kestrel-4242-86.tmp"), "partial");
  testing::setModified(dir.at("BULL/.kestrel-4242-86.tmp"), now - 2 * hour);
  host.failNext(FileOp::List, EACCES, 10);
  EXPECT_EQ(removeLeftTemporaries(host, {"C:\\BULL\\A.BBS"}, hour), std::vector<std::string>{});
  EXPECT_TRUE(fileExists(dir.at("BULL/.kestrel-4242-86.tmp")));
}

}  // namespace
}  // namespace kestrel
