#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/fake_host.h"
#include "host/run_failure.h"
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

TEST(FilesTest, TemporaryFileNamesTheMachineAndTheProcess) {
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

TEST(FilesTest, LeftTemporariesOfGoneRunsAreRemoved) {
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

  const std::vector<std::string> removed =
      removeLeftTemporaries(host, {"C:\\BULL\\A.BBS", "c:\\bull\\B.BBS", "C:\\MISSING\\C.BBS", ""});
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
  EXPECT_EQ(removeLeftTemporaries(host, {"C:\\BULL\\A.BBS"}), std::vector<std::string>{});
  EXPECT_TRUE(fileExists(dir.at("BULL/.kestrel-4242-86.tmp")));
}

/// Holds the guard of `path` as another run would: a write lock through a
/// handle of its own.
struct OtherRunHolding {
  explicit OtherRunHolding(const std::string& path) : fd(open(path.c_str(), O_RDWR)) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);
  }
  ~OtherRunHolding() { release(); }
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd;
};

std::int64_t inodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_ino) : -1;
}

TEST(FilesTest, GuardedRemovalDeletesOnlyTheFileItWasAskedAbout) {
  TempDir dir;
  FakeHost host(dir.path());
  const std::string lock = dir.at("KESTREL.PUK");
  const std::optional<FileSeen> made = createExclusive(host, "C:\\KESTREL.PUK");
  ASSERT_TRUE(made);
  const FileSeen created = *made;
  EXPECT_EQ(static_cast<std::int64_t>(created.inode), inodeOf(lock));
  EXPECT_FALSE(createExclusive(host, "C:\\KESTREL.PUK"));

  // Asked about the file at the name, with its time of last change.
  testing::setModified(lock, 1000);
  FileSeen asked;
  auto keep = [&](const FileSeen& seen) {
    asked = seen;
    return false;
  };
  EXPECT_EQ(removeGuarded(host, "C:\\KESTREL.PUK", keep, 1000), GuardedRemoval::Kept);
  EXPECT_TRUE(fileExists(lock));
  EXPECT_TRUE(asked.sameFile(created));
  EXPECT_EQ(asked.modified, 1000);
  EXPECT_EQ(inodeOf(lock), static_cast<std::int64_t>(created.inode));
  struct stat st;
  stat(lock.c_str(), &st);
  EXPECT_EQ(st.st_mtime, 1000) << "looking under the guard changed the file";

  auto remove = [](const FileSeen&) { return true; };
  EXPECT_EQ(removeGuarded(host, "C:\\KESTREL.PUK", remove, 1000), GuardedRemoval::Removed);
  EXPECT_FALSE(fileExists(lock));
  EXPECT_EQ(removeGuarded(host, "C:\\KESTREL.PUK", remove, 1000), GuardedRemoval::Kept);
  EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{});  // no other file made
}

TEST(FilesTest, GuardedRemovalWaitsForTheGuardAndGivesUpInTime) {
  TempDir dir;
  FakeHost host(dir.path());
  const std::string lock = dir.at("KESTREL.PUK");
  writeFile(lock, "");
  OtherRunHolding other(lock);
  const std::int64_t started = host.monotonicMs();
  EXPECT_EQ(removeGuarded(
                host, "C:\\KESTREL.PUK", [](const FileSeen&) { return true; }, 1500),
            GuardedRemoval::Busy);
  EXPECT_GE(host.monotonicMs() - started, 1500);
  EXPECT_LT(host.monotonicMs() - started, 1600);
  EXPECT_TRUE(fileExists(lock));
}

TEST(FilesTest, GuardedRemovalLeavesALockMadeMeanwhileInPlace) {
  // Another run holds the guard of a stale lock, deletes it and creates its
  // own while this one waits: this run then finds another file at the name
  // and leaves it.
  TempDir dir;
  FakeHost host(dir.path());
  const std::string lock = dir.at("KESTREL.PUK");
  writeFile(lock, "");
  const std::int64_t stale = inodeOf(lock);
  OtherRunHolding other(lock);
  std::int64_t replacement = -1;
  host.onSleep = [&](std::int64_t) {
    if (other.fd < 0) return;
    unlink(lock.c_str());
    EXPECT_TRUE(createExclusive(host, "C:\\KESTREL.PUK"));
    replacement = inodeOf(lock);
    other.release();
  };
  int asked = 0;
  EXPECT_EQ(removeGuarded(
                host, "C:\\KESTREL.PUK",
                [&](const FileSeen&) {
                  ++asked;
                  return true;
                },
                1500),
            GuardedRemoval::Kept);
  EXPECT_NE(replacement, stale);
  EXPECT_EQ(inodeOf(lock), replacement);
  EXPECT_EQ(asked, 0) << "asked about a file that is not the one it holds";
}

TEST(FilesTest, GuardedRemovalFailuresAreRunFailures) {
  TempDir dir;
  FakeHost host(dir.path());
  writeFile(dir.at("KESTREL.PUK"), "");
  auto removeAny = [&] {
    return removeGuarded(
        host, "C:\\KESTREL.PUK", [](const FileSeen&) { return true; }, 1000);
  };
  auto failureOfRemoval = [&] {
    try {
      removeAny();
    } catch (const RunFailure& f) {
      return f.number;
    }
    return 0;
  };
  host.failNext(FileOp::Remove, EIO, 1);
  EXPECT_EQ(failureOfRemoval(), 57);
  EXPECT_TRUE(fileExists(dir.at("KESTREL.PUK")));

  // No locks on this file system: the look and the delete go on unguarded.
  host.failNext(FileOp::Lock, ENOLCK, 1);
  EXPECT_EQ(removeAny(), GuardedRemoval::Removed);

  // A directory at the name is refused, not deleted.
  mkdir(dir.at("KESTREL.PUK").c_str(), 0755);
  EXPECT_EQ(failureOfRemoval(), 75);
  EXPECT_TRUE(fileExists(dir.at("KESTREL.PUK")));
}

}  // namespace
}  // namespace kestrel
