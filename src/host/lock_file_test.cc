#include "host/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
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

TEST(LockFileTest, GuardedRemovalDeletesOnlyTheFileItWasAskedAbout) {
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

TEST(LockFileTest, GuardedRemovalWaitsForTheGuardAndGivesUpInTime) {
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

TEST(LockFileTest, GuardedRemovalLeavesALockMadeMeanwhileInPlace) {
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

TEST(LockFileTest, GuardedRemovalFailuresAreRunFailures) {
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
