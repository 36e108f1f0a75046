#include "host/lock_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/dos_names.h"
#include "host/fake_host.h"
#include "host/lock_line.h"
#include "host/lock_watch.h"
#include "host/run_failure.h"
#include "host/temporaries.h"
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

// The proof of a live holder, as another node judges it: this machine's
// line by its process (its number and start time) or, from another PID
// namespace, by the lock on byte 1; any other line by its heartbeat alone.
TEST(LockFileTest, AHolderIsJudgedByItsLineItsProcessAndItsLock) {
  TempDir dir;
  FakeHost host(dir.path());
  const std::string lock = dir.at("KESTREL.PUK");
  std::optional<OwnLockFile> own = takeLockFile(host, "C:\\KESTREL.PUK", 10);
  ASSERT_TRUE(own);
  EXPECT_EQ(testing::readFile(lock), own->proof);
  const std::optional<LockLine> mine = readLockLine(own->proof);
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->pid, getpid());
  EXPECT_EQ(mine->machine, machineName());
  EXPECT_EQ(mine->boot, thisSystem().boot);
  EXPECT_EQ(mine->leaseSeconds, 10);
  EXPECT_EQ(mine->device, own->file.device);
  std::optional<LockSeen> seen = lookAtLock(host, "C:\\KESTREL.PUK");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->holder, Holder::Alive);
  EXPECT_EQ(seen->leaseSeconds, 10);
  EXPECT_EQ(seen->token, mine->token);
  EXPECT_TRUE(seen->sameFile(own->file));
  abandonLockFile(*own);

  // A process of this machine that is gone: a child, reaped.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  LockLine gone = *mine;
  gone.pid = child;
  LockLine reused = *mine;  // this process's number, another start: another process
  reused.start += 1;
  LockLine otherBoot = *mine;  // a clone of this machine: the same host name
  otherBoot.boot = "0b5e55ed-0000-4000-8000-000000000000";
  LockLine container = *mine;  // this machine, another PID namespace
  container.pidNamespace += 1;
  container.pid = 1;
  struct Case {
    const char* what;
    std::string bytes;
    Holder holder;
    int lease;
  };
  const std::string old = "KESTREL lock of process 4242 on " + machineName() + "\r\n";
  const Case cases[] = {
      {"its process gone", lockLineText(gone), Holder::Dead, 10},
      {"its process number reused", lockLineText(reused), Holder::Dead, 10},
      {"another boot with the same host name", lockLineText(otherBoot), Holder::Unknown, 10},
      {"another PID namespace, nobody on its proof byte", lockLineText(container), Holder::Dead,
       10},
      {"an empty file, as a DOS node leaves it", "", Holder::Unknown, 0},
      {"an earlier version's line, even of this host name", old, Holder::Unknown, 0},
      {"a line cut short", lockLineText(*mine).substr(0, 40), Holder::Unknown, 0},
      {"anything else", "hello\r\n", Holder::Unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(lock, c.bytes);
    seen = lookAtLock(host, "C:\\KESTREL.PUK");
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->holder, c.holder);
    EXPECT_EQ(seen->leaseSeconds, c.lease);
  }
  // From another PID namespace a lock over the proof's byte counts as a
  // live holder: nothing is taken over on a guess.
  writeFile(lock, lockLineText(container));
  OtherRunHolding foreign(lock);
  seen = lookAtLock(host, "C:\\KESTREL.PUK");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->holder, Holder::Alive);
  foreign.release();

  std::remove(lock.c_str());
  EXPECT_FALSE(lookAtLock(host, "C:\\KESTREL.PUK"));
}

// Waiting nodes wake on news of the lock's name alone: taking the lock
// tells them nothing, letting it go or a holder killed tells them at once,
// other files in the directory are other news.
TEST(LockFileTest, WaitersHearOfTheLockOnlyWhenItIsLetGo) {
  TempDir dir;
  FakeHost host(dir.path());
  LockWatch watch;
  watchLock(host, "C:\\KESTREL.PUK", watch);
  ASSERT_GE(watch.fd, 0);
  std::optional<OwnLockFile> own = takeLockFile(host, "C:\\KESTREL.PUK", 10);
  ASSERT_TRUE(own);
  EXPECT_NE(lockNewsRead(watch, "C:\\KESTREL.PUK"), LockNews::Lock)
      << "taking the lock woke the nodes waiting for it";
  writeFile(dir.at("NODE2.TXT"), "x");
  EXPECT_EQ(lockNewsRead(watch, "C:\\KESTREL.PUK"), LockNews::Others);
  EXPECT_EQ(lockNewsRead(watch, "C:\\KESTREL.PUK"), LockNews::None);
  ASSERT_TRUE(releaseLockFile(host, "C:\\KESTREL.PUK", *own, 1000));
  EXPECT_EQ(lockNewsRead(watch, "C:\\KESTREL.PUK"), LockNews::Lock);

  const pid_t child = fork();
  if (child == 0) {
    FakeHost other(dir.path());
    _exit(takeLockFile(other, "C:\\KESTREL.PUK", 10) ? 0 : 1);  // killed holding it
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(lockNewsRead(watch, "C:\\KESTREL.PUK"), LockNews::Lock) << "a holder gone went unheard";
}

// A lock set aside and left by a run killed while it let go of it goes at
// the next sweep; nothing another run, machine or container may still use.
TEST(LockFileTest, OnlyLocksSetAsideByRunsNowGoneAreRemoved) {
  if (thisSystem().boot.empty() || !thisSystem().processesVisible)
    GTEST_SKIP() << "this system tells no boot or numbers processes otherwise";
  TempDir dir;
  FakeHost host(dir.path());
  const LockLine mine = ownLockLine(10);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  LockLine gone = mine;
  gone.pid = child;
  LockLine otherBoot = gone;
  otherBoot.boot = "0b5e55ed-0000-4000-8000-000000000000";
  LockLine container = gone;
  container.pidNamespace += 1;
  struct Case {
    const char* name;
    std::string bytes;
    bool removed;
  };
  const std::string prefix = ".kestrel-" + machineName() + "-";
  const Case cases[] = {
      {"-1.tmp", lockLineText(gone), true},            // its run is gone
      {"-2.tmp", lockLineText(mine), false},           // this live run's own
      {"-3.tmp", lockLineText(otherBoot), false},      // a clone with this host name
      {"-4.tmp", lockLineText(container), false},      // another PID namespace
      {"-5.tmp", "an output's temporary\r\n", false},  // the outputs' sweep judges it
  };
  for (const Case& c : cases) writeFile(dir.at(prefix + std::to_string(child) + c.name), c.bytes);
  writeFile(dir.at("KESTREL.PUK"), lockLineText(gone));  // a lock at its name: taken over
  removeSetAsideLocks(host, "C:\\KESTREL.PUK");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileExists(dir.at(prefix + std::to_string(child) + c.name)), !c.removed);
  }
  EXPECT_TRUE(fileExists(dir.at("KESTREL.PUK")));
}

// A run's own lock is known by its device, inode and line, not its time:
// touched, or under a foreign lock that keeps the guard from it, it is
// still removed; another run's lock in its place is not.
TEST(LockFileTest, ReleaseRemovesTheRunsOwnFileWhateverItsTimeOrLocks) {
  TempDir dir;
  FakeHost host(dir.path());
  const std::string lock = dir.at("KESTREL.PUK");
  std::optional<OwnLockFile> own = takeLockFile(host, "C:\\KESTREL.PUK", 10);
  ASSERT_TRUE(own);
  testing::setModified(lock, 86400);
  {
    const int foreign = testing::holdForeignLock(lock);
    ASSERT_GE(foreign, 0);
    const std::int64_t started = host.monotonicMs();
    EXPECT_TRUE(releaseLockFile(host, "C:\\KESTREL.PUK", *own, 200));
    EXPECT_LE(host.monotonicMs() - started, 250);
    close(foreign);
  }
  EXPECT_FALSE(fileExists(lock));
  EXPECT_EQ(own->fd, -1);

  own = takeLockFile(host, "C:\\KESTREL.PUK", 10);
  ASSERT_TRUE(own);
  ASSERT_EQ(unlink(lock.c_str()), 0);
  ASSERT_TRUE(createExclusive(host, "C:\\KESTREL.PUK"));  // another node's now
  EXPECT_FALSE(releaseLockFile(host, "C:\\KESTREL.PUK", *own, 200));
  EXPECT_TRUE(fileExists(lock));
}

// The lock is made right after a look that found its name free, without a
// look at the name once more: an entry made at the name since (another
// node's lock, a link to nothing, a directory) must still stop it, and
// stay as it was.
TEST(LockFileTest, ANameTakenSinceTheLookIsNeitherMadeOverNorReplaced) {
  struct Case {
    const char* what;
    int (*make)(const std::string& path);
    bool (*stays)(const std::string& path);
  };
  const Case cases[] = {
      {"another node's lock", [](const std::string& p) { return writeFile(p, "DOS"), 0; },
       [](const std::string& p) { return testing::readFile(p) == "DOS"; }},
      {"a link to nothing", [](const std::string& p) { return symlink("nowhere", p.c_str()); },
       [](const std::string& p) {
         struct stat st;
         return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
       }},
      {"a directory", [](const std::string& p) { return mkdir(p.c_str(), 0755); },
       [](const std::string& p) {
         struct stat st;
         return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FakeHost host(dir.path());
    const std::string lock = dir.at("KESTREL.PUK");
    host.names().newLook();
    ASSERT_FALSE(resolveDosName(host, "C:\\KESTREL.PUK").exists);  // the look: free
    ASSERT_EQ(c.make(lock), 0);
    EXPECT_FALSE(takeLockFile(host, "C:\\KESTREL.PUK", 10));
    EXPECT_TRUE(c.stays(lock));
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"KESTREL.PUK"});
  }
}

// Where the system tells, the process that keeps the guard is named: one
// with a lock of its own (fcntl tells) and one whose lock belongs to an
// open file (the system's table of locks tells).
TEST(LockFileTest, TheProcessHoldingTheGuardIsNamed) {
  TempDir dir;
  FakeHost host(dir.path());
  const std::string lock = dir.at("KESTREL.PUK");
  writeFile(lock, "");
  EXPECT_FALSE(guardHolder(host, "C:\\KESTREL.PUK").held);
  for (int command : {F_SETLK, F_OFD_SETLK}) {
    SCOPED_TRACE(command == F_SETLK ? "process lock" : "open file lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open(lock.c_str(), O_RDWR);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      if (fcntl(fd, command, &whole) != 0) _exit(1);
      ssize_t ignored = write(ready[1], "x", 1);
      (void)ignored;
      pause();
      _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    const GuardHolder holder = guardHolder(host, "C:\\KESTREL.PUK");
    EXPECT_TRUE(holder.held);
    EXPECT_EQ(holder.pid, child);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(guardHolder(host, "C:\\KESTREL.PUK").held);
  }
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The line reads back as written; anything short of a whole line of this
// form is no line, and its lock is judged by its age.
TEST(LockLineTest, ALineReadsBackAndAnythingElseIsNone) {
  const LockLine line = ownLockLine(10);
  const std::string text = lockLineText(line);
  const std::optional<LockLine> back = readLockLine(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(lockLineText(*back), text);
  EXPECT_EQ(back->token.size(), 16u);
  EXPECT_NE(ownLockLine(10).token, line.token);
  EXPECT_EQ(back->start, processStart(getpid()).value());
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string notLines[] = {
      "",
      "KESTREL lock of process 4242 on bbsbox\r\n",  // an earlier version's
      text.substr(0, text.size() - 2),               // no line end
      text.substr(0, text.size() - 12) + "\r\n",     // cut short
      with("; lease 10", "; lease 0"),
      with("; lease 10", "; lease ten"),
      with("; token ", "; token x y"),
      with("; boot ", "; boot \x1b[2J"),
      with("; start ", "; start -"),
      with(" on ", " on  "),
      text + "more",
      std::string(600, 'K'),
  };
  for (const std::string& t : notLines) EXPECT_FALSE(readLockLine(t)) << t;
  EXPECT_FALSE(processStart(0));
}

}  // namespace
}  // namespace kestrel
