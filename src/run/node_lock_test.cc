#include "run/node_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "host/lock_line.h"
#include "host/run_failure.h"
#include "host/temporaries.h"
#include "node_processes.h"
#include "run/exits.h"
#include "run/program.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::endsRun;
using testing::fileExists;
using testing::readFile;
using testing::setModified;
using testing::TempDir;
using testing::TestRun;
using testing::writeFile;

const std::string kProofStart = "KESTREL lock of process ";
const std::string kRetryLine = "KESTREL is running on another node -- RETRY =";
const std::string kPressLine =
    std::string(10, ' ') + "Press  [SPACE]  to cancel retries, or  [F]  to FORCE start";
const std::string kCancelLine =
    std::string(11, ' ') + "Unable to access KESTREL text files -- PROGRAM CANCELLED";

/// The retry line with the try field (columns 57 to 59) as given.
std::string retryRow(const std::string& field) {
  return std::string(11, ' ') + kRetryLine + field + " of 50";
}

std::int64_t modifiedAt(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : -1;
}

/// A board whose drive C holds another node's lock file, written at a
/// chosen time of day; the run then looks at it at another time.
struct LockFixture {
  TempDir dir;
  TestRun t{dir.path()};
  std::string lock = dir.at("KESTREL.PUK");
  std::int64_t plantedAt = 0;

  void plant(int h, int m, int s) {
    t.host.setLocalTime(2026, 3, 14, h, m, s);
    writeFile(lock, "");
    plantedAt = t.host.wallSeconds();
    setModified(lock, plantedAt);
  }
  void testAt(int h, int m, int s) { t.host.setLocalTime(2026, 3, 14, h, m, s); }
  /// True when the lock was taken; false when the run ended without it.
  bool take() {
    return !endsRun(*t.run, [&] { lockPhase(*t.run); });
  }
  bool untouched() { return fileExists(lock) && modifiedAt(lock) == plantedAt; }
  /// The other nodes keep the lock fresh: each time it is looked at, one of
  /// them has just made it again.
  void keepFresh() {
    t.host.onSleep = [this](std::int64_t) {
      plantedAt = t.host.wallSeconds();
      if (fileExists(lock)) setModified(lock, plantedAt);
    };
  }
};

TEST(NodeLockTest, NoLockFileIsTakenWithoutDisplay) {
  LockFixture f;
  f.t.run->screen.moveTo(10, 2);
  f.t.run->screen.write("left over from an earlier phase");
  ASSERT_TRUE(f.take());
  EXPECT_TRUE(fileExists(f.lock));
  EXPECT_EQ(readFile(f.lock).rfind(kProofStart, 0), 0u) << readFile(f.lock);
  EXPECT_TRUE(f.t.run->lockCreated);
  for (int r = 8; r <= 19; ++r) EXPECT_EQ(f.t.row(r), "") << "row " << r;
  EXPECT_EQ(f.t.host.sleptMs(), 0);

  // The run that created it removes it at its end.
  EXPECT_TRUE(endsRun([&] { FinishRun(*f.t.run, Ending::CallHandled); }));
  EXPECT_FALSE(fileExists(f.lock));
}

TEST(NodeLockTest, MinuteDistanceDecidesFreshOrStale) {
  struct Case {
    int lockH, lockM, lockS, nowH, nowM, nowS;
    bool fresh;
  };
  const Case cases[] = {
      {10, 15, 40, 10, 17, 59, true},  // distance 2
      {10, 15, 40, 10, 18, 0, false},  // distance 3
      {10, 59, 50, 11, 0, 5, true},    // around the hour: 1
      {9, 15, 0, 10, 16, 0, true},     // hours are not compared
      {10, 58, 0, 11, 1, 10, false},   // around the hour: 3
      {10, 17, 0, 10, 15, 30, true},   // a lock "from the future" counts the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("lock " + std::to_string(c.lockH) + ":" + std::to_string(c.lockM) + " now " +
                 std::to_string(c.nowH) + ":" + std::to_string(c.nowM));
    LockFixture f;
    f.plant(c.lockH, c.lockM, c.lockS);
    f.testAt(c.nowH, c.nowM, c.nowS);
    f.t.host.addKey(" ");
    if (c.fresh) {
      EXPECT_FALSE(f.take());
      EXPECT_TRUE(f.untouched());
      EXPECT_FALSE(f.t.run->lockCreated);
    } else {
      ASSERT_TRUE(f.take());
      EXPECT_EQ(readFile(f.lock).rfind(kProofStart, 0), 0u);  // made anew by this run
      EXPECT_TRUE(f.t.run->lockCreated);
      EXPECT_EQ(f.t.row(10), "");
      EXPECT_EQ(f.t.host.sleptMs(), 0);
    }
  }
}

TEST(NodeLockTest, WaitingDisplayCountsTriesAndCancelsAfterTheLast) {
  LockFixture f;
  f.plant(10, 15, 40);
  f.testAt(10, 17, 59);
  f.keepFresh();
  std::vector<std::string> seen;
  // The row as the first look of each try shows it.
  f.t.host.onSleep = [&, fresh = f.t.host.onSleep](std::int64_t now) {
    fresh(now);
    if (now > 0 && static_cast<std::size_t>((now - 1) / 3000) == seen.size())
      seen.push_back(f.t.row(10));
  };
  EXPECT_FALSE(f.take());
  // 50 tries of 3 seconds, the lock fresh all the while.
  EXPECT_EQ(f.t.host.sleptMs(), 150000);
  ASSERT_EQ(seen.size(), 50u);
  EXPECT_EQ(seen[0], retryRow("  1"));
  EXPECT_EQ(seen[8], retryRow("  9"));
  EXPECT_EQ(seen[9], retryRow(" 10"));
  EXPECT_EQ(seen[49], retryRow(" 50"));
  EXPECT_EQ(f.t.row(10), kCancelLine);
  for (int r : {8, 9, 11, 12, 22}) EXPECT_EQ(f.t.row(r), "") << "row " << r;
  // Status colours 15 on 0, as a colour display maps them.
  EXPECT_EQ(f.t.run->screen.cell(10, 12).fg, 14);
  EXPECT_EQ(f.t.run->screen.cell(10, 12).bg, 1);
  EXPECT_TRUE(f.untouched());
  EXPECT_FALSE(f.t.run->lockCreated);
}

// The age is judged on every try: a lock that grows stale while the run
// waits is taken over at the start of the next try, not left to run out the
// wait (which would lose every call that starts within two minutes of a
// run killed outright).
TEST(NodeLockTest, ALockThatGrowsStaleWhileTheRunWaitsIsTakenOver) {
  LockFixture f;
  f.plant(10, 15, 40);
  f.testAt(10, 17, 58);  // fresh (distance 2) for two more seconds
  ASSERT_TRUE(f.take());
  // Stale at 10:18:00, in the first try: taken at the next look, within
  // the second and a half of a watched wait.
  EXPECT_GE(f.t.host.sleptMs(), 2000);
  EXPECT_LT(f.t.host.sleptMs(), 2750);
  EXPECT_TRUE(f.t.run->lockCreated);
  EXPECT_TRUE(f.t.run->tookOverLeftLock);
  EXPECT_EQ(readFile(f.lock).rfind(kProofStart, 0), 0u);
}

TEST(NodeLockTest, PressLineStandsDuringTheWait) {
  LockFixture f;
  f.plant(10, 15, 40);
  f.testAt(10, 16, 0);
  std::string press, retry;
  f.t.host.onSleep = [&](std::int64_t now) {
    if (press.empty() && now > 6000) {
      press = f.t.row(12);
      retry = f.t.row(10);
    }
  };
  f.t.host.addKey(" ", 6500);  // during the third try
  EXPECT_FALSE(f.take());
  EXPECT_EQ(press, kPressLine);
  EXPECT_EQ(retry, retryRow("  3"));
  // Cancelled at once: no further pause, the other node's file stays.
  EXPECT_EQ(f.t.host.sleptMs(), 6500);
  EXPECT_EQ(f.t.row(10), kCancelLine);
  EXPECT_TRUE(f.untouched());
}

TEST(NodeLockTest, KeysDuringTheWait) {
  struct Case {
    const char* key;
    bool taken;
    std::int64_t slept;
  };
  const Case cases[] = {
      {"f", true, 4000},  // forced in the same try
      {"F", true, 4000},
      // Ends try 2 early; the wait still lasts its 150 seconds.
      {"x", false, 150000},
      {"\x1b[A", false, 150000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    LockFixture f;
    f.plant(10, 15, 40);
    f.testAt(10, 16, 0);
    f.keepFresh();
    f.t.host.addKey(c.key, 4000);
    EXPECT_EQ(f.take(), c.taken);
    EXPECT_EQ(f.t.host.sleptMs(), c.slept);
    if (c.taken) {
      EXPECT_TRUE(f.t.run->lockCreated);
      EXPECT_EQ(readFile(f.lock).rfind(kProofStart, 0), 0u);
      for (int r = 8; r <= 19; ++r) EXPECT_EQ(f.t.row(r), "") << "row " << r;
    } else {
      EXPECT_TRUE(f.untouched());
      EXPECT_EQ(f.t.row(10), kCancelLine);
    }
  }
}

// The wait watches the lock's directory: the release wakes it at once, not
// at its next look.
TEST(NodeLockTest, OtherNodeReleasingWakesTheWaiterAtOnce) {
  LockFixture f;
  f.plant(10, 15, 40);
  f.testAt(10, 16, 0);
  std::string retry;
  std::int64_t releasedAt = 0;
  f.t.host.onSleep = [&](std::int64_t now) {
    if (releasedAt == 0 && now >= 4000) {
      retry = f.t.row(10);
      unlink(f.lock.c_str());
      releasedAt = now;
    }
  };
  ASSERT_TRUE(f.take());
  EXPECT_EQ(retry, retryRow("  2"));
  EXPECT_LT(releasedAt, 5000);
  EXPECT_EQ(f.t.host.sleptMs(), releasedAt);
  EXPECT_TRUE(f.t.run->lockCreated);
  EXPECT_TRUE(fileExists(f.lock));
  EXPECT_EQ(f.t.row(10), "");
  EXPECT_EQ(f.t.row(12), "");
}

/// A fake host that lets a test act at chosen moments of the lock pass:
/// when the clock is read (the staleness judgment) or before file calls.
class HookedHost : public FakeHost {
 public:
  using FakeHost::FakeHost;
  std::int64_t wallClockNs() override {
    if (onClock) onClock();
    return FakeHost::wallClockNs();
  }
  int faultFor(FileOp op, const std::string& hostPath) override {
    if (beforeFileCall) beforeFileCall(op);
    return FakeHost::faultFor(op, hostPath);
  }
  std::function<void()> onClock;
  std::function<void(FileOp)> beforeFileCall;
};

/// A run on a HookedHost, and the lock file's path on its drive C.
struct HookedBoard {
  TempDir dir;
  HookedHost host{dir.path()};
  kestrel::Run run{host};
  std::string lock = dir.at("KESTREL.PUK");

  /// Another node's lock file, last written `secondsAgo` before the clock.
  std::int64_t otherNodeLocks(std::int64_t secondsAgo) {
    const std::int64_t at = host.wallSeconds() - secondsAgo;
    writeFile(lock, "");
    setModified(lock, at);
    return at;
  }
};

TEST(NodeLockTest, StaleLockBrokenByAnotherNodeFirstIsNotDeleted) {
  HookedBoard b;
  b.host.setLocalTime(2026, 3, 14, 10, 20, 0);
  b.otherNodeLocks(600);
  // Right after this run has judged the lock stale, another node breaks it
  // and makes its own.
  std::int64_t freshAt = 0;
  b.host.onClock = [&] {
    if (freshAt != 0) return;
    freshAt = -1;  // the next line reads the clock too
    unlink(b.lock.c_str());
    freshAt = b.otherNodeLocks(0);
  };
  b.host.addKey(" ");
  EXPECT_TRUE(endsRun(b.run, [&] { lockPhase(b.run); }));
  EXPECT_GT(freshAt, 0);
  EXPECT_EQ(modifiedAt(b.lock), freshAt);  // the other node's lock stands
  EXPECT_FALSE(b.run.lockCreated);
  EXPECT_EQ(b.run.screen.rowText(10), kCancelLine);
}

TEST(NodeLockTest, StaleLockChangingBeforeTheDeleteIsALostRaceNotAFailure) {
  struct Case {
    const char* what;
    bool othersLockMade;  ///< the other node has made its own lock by then
  };
  for (const Case& c : {Case{"broken by another node, not yet made again", false},
                        Case{"broken by another node, which holds it now", true}}) {
    SCOPED_TRACE(c.what);
    HookedBoard b;
    b.host.setLocalTime(2026, 3, 14, 10, 20, 0);
    const std::int64_t staleAt = b.otherNodeLocks(600);
    // Judged stale; just before this run deletes it, another node does.
    std::int64_t freshAt = 0;
    b.host.beforeFileCall = [&](FileOp op) {
      if (op != FileOp::Open || freshAt != 0) return;
      unlink(b.lock.c_str());
      freshAt = c.othersLockMade ? b.otherNodeLocks(0) : -1;
    };
    b.host.addKey(" ");
    const bool ended = endsRun(b.run, [&] { lockPhase(b.run); });
    EXPECT_NE(freshAt, 0);
    EXPECT_EQ(b.run.screen.rowText(21), "") << "reported as a failure";
    if (c.othersLockMade) {
      EXPECT_TRUE(ended);
      EXPECT_EQ(modifiedAt(b.lock), freshAt);  // the other node's lock stands
      EXPECT_EQ(b.run.screen.rowText(10), kCancelLine);
    } else {
      EXPECT_FALSE(ended);
      EXPECT_TRUE(b.run.lockCreated);
      EXPECT_NE(modifiedAt(b.lock), staleAt);
      EXPECT_EQ(b.host.sleptMs(), 0);
    }
  }
}

TEST(NodeLockTest, LosingAReleasedLockToAnotherNodeGoesOnWithTheSameWait) {
  HookedBoard b;
  b.host.setLocalTime(2026, 3, 14, 10, 20, 0);
  b.otherNodeLocks(30);
  // The other node releases during the second try; a third node that was
  // waiting too creates the lock first.
  std::int64_t releasedAt = 0;
  b.host.onSleep = [&](std::int64_t now) {
    if (releasedAt == 0 && now >= 4000) {
      unlink(b.lock.c_str());
      releasedAt = now;
    }
  };
  std::int64_t thirdAt = 0;
  b.host.beforeFileCall = [&](FileOp op) {
    if (op == FileOp::Create && thirdAt == 0) thirdAt = b.otherNodeLocks(0);
  };
  std::string beforeRace, afterRace;
  b.host.onSleep = [&, release = b.host.onSleep](std::int64_t now) {
    if (releasedAt == 0) beforeRace = b.run.screen.rowText(10);
    if (releasedAt != 0 && afterRace.empty() && now > releasedAt)
      afterRace = b.run.screen.rowText(10);
    release(now);
  };
  EXPECT_TRUE(endsRun(b.run, [&] { lockPhase(b.run); }));
  EXPECT_NE(thirdAt, 0);
  EXPECT_EQ(modifiedAt(b.lock), thirdAt);
  EXPECT_EQ(beforeRace, retryRow("  2"));
  // The second try goes on after the race lost at 4 s, with its number.
  EXPECT_EQ(afterRace, retryRow("  2"));
  // The wait is bounded by its time, however many races it lost.
  EXPECT_EQ(b.host.sleptMs(), 150000);
  EXPECT_EQ(b.run.screen.rowText(10), kCancelLine);
  EXPECT_FALSE(b.run.lockCreated);
}

TEST(NodeLockTest, NameTakenAtTheCreateStartsThePassAgain) {
  HookedBoard b;
  // Another node creates the file between this run's count and its create.
  std::int64_t otherAt = 0;
  b.host.beforeFileCall = [&](FileOp op) {
    if (op == FileOp::Create && otherAt == 0) otherAt = b.otherNodeLocks(0);
  };
  b.host.addKey(" ");
  EXPECT_TRUE(endsRun(b.run, [&] { lockPhase(b.run); }));
  EXPECT_NE(otherAt, 0);
  EXPECT_EQ(modifiedAt(b.lock), otherAt);
  EXPECT_FALSE(b.run.lockCreated);
  EXPECT_EQ(b.run.screen.rowText(10), kCancelLine);
}

TEST(NodeLockTest, FindEntryFailuresFollowTheServiceRetryRule) {
  // The lock file is there when it is counted and gone when it is queried,
  // pass after pass; each query counts as a failed service call. After
  // `untilFailures` of them a stale lock stands still.
  auto flickering = [](HookedBoard& b, int untilFailures) {
    int looks = 0;
    bool still = false;
    b.host.beforeFileCall = [&b, looks, still, untilFailures](FileOp op) mutable {
      if (op != FileOp::Stat || still) return;
      if (b.run.services.failuresInARow() >= untilFailures) {
        still = true;
        b.otherNodeLocks(600);
        return;
      }
      if (looks++ % 3 == 0)
        b.otherNodeLocks(0);  // the count of one pass
      else
        unlink(b.lock.c_str());  // its query and the look at what stands there
    };
  };
  HookedBoard b;
  flickering(b, 1000);
  EXPECT_TRUE(endsRun(b.run, [&] { lockPhase(b.run); }));
  EXPECT_EQ(b.run.screen.rowText(22).substr(b.run.screen.rowText(22).find_first_not_of(' ')),
            "ECode error: 258, Element: 0");
  EXPECT_EQ(b.run.services.failuresInARow(), 101);
  EXPECT_EQ(b.host.sleptMs(), 0);
  EXPECT_FALSE(b.run.lockCreated);

  // After 100 failures in a row a success carries on.
  HookedBoard c;
  flickering(c, 100);
  EXPECT_FALSE(endsRun(c.run, [&] { lockPhase(c.run); }));
  EXPECT_TRUE(c.run.lockCreated);
  EXPECT_EQ(c.run.services.failuresInARow(), 0);
  EXPECT_EQ(c.run.screen.rowText(22), "");
}

TEST(NodeLockTest, CreationFailuresAreRunTimeFailures) {
  struct Case {
    const char* what;
    std::function<void(LockFixture&)> prepare;
    std::vector<int> failures;  ///< the failure numbers that fit
  };
  const Case cases[] = {
      {"read-only drive",
       [](LockFixture& f) { f.t.host.failNext(FileOp::Create, EROFS, 1); },
       {70}},
      // A lock name that holds no lock file never frees itself: the run
      // ends at once, with a failure that names the cause, 58 for a link
      // to nothing (the name stays taken), 75 for a directory or a FIFO.
      {"dangling link",
       [](LockFixture& f) { ASSERT_EQ(symlink("nowhere", f.lock.c_str()), 0); },
       {58}},
      {"directory", [](LockFixture& f) { ASSERT_EQ(mkdir(f.lock.c_str(), 0755), 0); }, {75}},
      {"FIFO", [](LockFixture& f) { ASSERT_EQ(mkfifo(f.lock.c_str(), 0644), 0); }, {75}},
      // Drive C names a directory that is not there: the path is not found.
      {"missing drive directory",
       [](LockFixture& f) { f.t.host.setEnv("KESTREL_DRIVE_C", f.dir.at("GONE")); },
       {76}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LockFixture f;
    c.prepare(f);
    int failure = 0;
    try {
      lockPhase(*f.t.run);
    } catch (const RunFailure& e) {
      failure = e.number;
    }
    EXPECT_NE(std::find(c.failures.begin(), c.failures.end(), failure), c.failures.end())
        << "failure " << failure;
    EXPECT_FALSE(f.t.run->lockCreated);
  }
}

// A fresh lock whose run is gone (its line names a process of this machine,
// and nobody holds its proof) is taken over at once: the call after a run
// killed outright waits for nothing.
TEST(NodeLockTest, AFreshLockWhoseRunIsGoneIsTakenOverAtOnce) {
  LockFixture f;
  f.plant(10, 15, 40);
  f.testAt(10, 15, 50);
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  LockLine gone = ownLockLine(kLockLeaseSeconds);
  gone.pid = child;
  writeFile(f.lock, lockLineText(gone));
  setModified(f.lock, f.plantedAt);
  ASSERT_TRUE(f.take());
  EXPECT_EQ(f.t.host.sleptMs(), 0);
  EXPECT_TRUE(f.t.run->tookOverLeftLock);
  EXPECT_EQ(readFile(f.lock).rfind(kProofStart + std::to_string(getpid()), 0), 0u);
  EXPECT_EQ(f.t.row(10), "");
}

// Another process keeps a lock on the stale lock file, so its guard can't
// be had: one try of the waiting display, keys included, then the run says
// so and ends as "lock not obtained", the file untouched.
TEST(NodeLockTest, AGuardThatCantBeHadGetsOneTryThenAPlainMessage) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "SPACE during the try" : "no key");
    LockFixture f;
    f.plant(10, 15, 40);
    f.testAt(10, 25, 0);
    const int foreign = testing::holdForeignLock(f.lock);
    ASSERT_GE(foreign, 0);
    if (cancel) f.t.host.addKey(" ", 1000);
    std::string retry;
    f.t.host.onSleep = [&](std::int64_t) {
      if (retry.empty()) retry = f.t.row(10);
    };
    EXPECT_FALSE(f.take());
    close(foreign);
    EXPECT_TRUE(f.untouched());
    EXPECT_FALSE(f.t.run->lockCreated);
    EXPECT_EQ(f.t.row(10), kCancelLine);
    if (cancel) {
      EXPECT_EQ(f.t.host.sleptMs(), 1000);
      EXPECT_EQ(f.t.row(12), "");
      continue;
    }
    EXPECT_EQ(retry, retryRow("  1"));
    // A moment for the guard, the try, and a last moment for it.
    EXPECT_GE(f.t.host.sleptMs(), 3000);
    EXPECT_LE(f.t.host.sleptMs(), 3600);
    EXPECT_EQ(f.t.row(12),
              " " + testing::centred("Another process holds a lock on C:\\KESTREL.PUK."));
    EXPECT_EQ(
        f.t.row(13),
        " " + testing::centred("End it or have it let go of the file, then run this node again."));
  }
}

// On a file system that keeps no deleted file open (FUSE) or on NFS, a lock
// file another node deletes answers ENOENT or ESTALE to the next call on its
// handle or name, at any step of judging, guarding or removing it: a race
// lost, and the run goes back to its lock pass.
TEST(NodeLockTest, AVanishedOrStaleLockFileIsALostRaceAtEveryStep) {
  for (const int err : {ENOENT, ESTALE}) {
    for (const FileOp op : {FileOp::Open, FileOp::Lock, FileOp::Stat, FileOp::Remove}) {
      for (int nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE("errno " + std::to_string(err) + ", file call kind " +
                     std::to_string(static_cast<int>(op)) + ", call " + std::to_string(nth));
        HookedBoard b;
        b.host.setLocalTime(2026, 3, 14, 10, 20, 0);
        b.otherNodeLocks(600);  // stale: judged, guarded and removed
        int seen = 0;
        b.host.beforeFileCall = [&](FileOp call) {
          if (call == op && ++seen == nth) b.host.failNext(op, err, 1);
        };
        EXPECT_FALSE(endsRun(b.run, [&] { lockPhase(b.run); })) << b.run.screen.rowText(21);
        EXPECT_TRUE(b.run.lockCreated);
        EXPECT_EQ(b.run.screen.rowText(21), "");
      }
    }
  }
}

/// The line of a run on another machine (another boot, the same host name),
/// with a lease of `lease` seconds.
std::string otherMachinesLine(int lease) {
  LockLine line = ownLockLine(lease);
  line.boot = "0b5e55ed-0000-4000-8000-000000000000";
  return lockLineText(line);
}

// Another machine's lock is judged by its heartbeat against the lease in
// its line, on this node's own clock: one that stands still is taken over
// once the lease has passed, however fresh its minute; one that keeps
// beating is never taken, however long its run lasts.
TEST(NodeLockTest, AnotherMachinesLockIsJudgedByItsHeartbeat) {
  {
    SCOPED_TRACE("a holder that died");
    LockFixture f;
    f.plant(10, 15, 40);
    writeFile(f.lock, otherMachinesLine(kLockLeaseSeconds));
    setModified(f.lock, f.plantedAt);
    ASSERT_TRUE(f.take());
    EXPECT_GT(f.t.host.sleptMs(), kLockLeaseSeconds * 1000);
    EXPECT_LE(f.t.host.sleptMs(), kLockLeaseSeconds * 1000 + 1000);
    EXPECT_TRUE(f.t.run->tookOverLeftLock);
    EXPECT_EQ(readFile(f.lock).rfind(kProofStart + std::to_string(getpid()), 0), 0u);
  }
  {
    SCOPED_TRACE("a holder at work past two minutes, its clock 5 minutes off");
    LockFixture f;
    f.plant(10, 15, 40);
    const std::string other = otherMachinesLine(kLockLeaseSeconds);
    writeFile(f.lock, other);
    std::int64_t beats = 0;
    f.t.host.onSleep = [&](std::int64_t now) {
      if (now / 1000 == beats) return;
      beats = now / 1000;
      setModified(f.lock, f.t.host.wallSeconds() - 300);  // a beat every second
    };
    EXPECT_FALSE(f.take());
    EXPECT_EQ(f.t.host.sleptMs(), 150000);
    EXPECT_EQ(f.t.row(10), kCancelLine);
    EXPECT_EQ(readFile(f.lock), other);  // still the other machine's
  }
}

// The break renames the lock aside and compares it there with what was
// judged: a lock another node made in the meantime is put back at its
// name, the very file, and nothing of this run's stays behind.
TEST(NodeLockTest, ABreakThatFindsAnotherLockPutsItBack) {
  HookedBoard b;
  b.host.setLocalTime(2026, 3, 14, 10, 20, 0);
  b.otherNodeLocks(600);
  std::uint64_t newer = 0;
  b.host.beforeFileCall = [&](FileOp op) {
    if (op != FileOp::Rename || newer != 0) return;
    // Just before the rename: the stale lock is broken by another node,
    // which makes its own.
    unlink(b.lock.c_str());
    writeFile(b.lock, "KESTREL lock of another node\r\n");
    setModified(b.lock, b.host.wallSeconds());
    struct stat st;
    stat(b.lock.c_str(), &st);
    newer = st.st_ino;
  };
  b.host.addKey(" ");
  EXPECT_TRUE(endsRun(b.run, [&] { lockPhase(b.run); }));
  ASSERT_NE(newer, 0u);
  struct stat st;
  ASSERT_EQ(stat(b.lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, newer);
  EXPECT_EQ(readFile(b.lock), "KESTREL lock of another node\r\n");
  EXPECT_FALSE(b.run.lockCreated);
  EXPECT_EQ(testing::listDir(b.dir.path()), std::vector<std::string>{"KESTREL.PUK"});
}

// A run held up past half its lease makes sure, before it puts a file in
// place, that the lock is still its own. One whose lock another node took
// over meanwhile writes nothing more, says so on the screen and in the
// error log, and ends "lock not obtained" so that its call is run again;
// the other node's lock stays. A run that is quicker pays no look for it.
TEST(NodeLockTest, ARunWhoseLockWasTakenOverWritesNothingMore) {
  for (const std::int64_t heldUpMs : {std::int64_t{0}, kFenceFreeMs + 1}) {
    SCOPED_TRACE("held up " + std::to_string(heldUpMs) + " ms");
    HookedBoard b;
    testing::writeBoard(b.dir, 1);
    b.host.setEnv("WCNODEID", "1");
    b.run.console.setUnattended(true);
    bool tookOver = false;
    int looksAtLock = 0;
    b.host.beforeFileCall = [&](FileOp op) {
      // The save file is complete and about to be put in place: the run
      // was held up, and another node took its lock over.
      if (op == FileOp::Sync && !tookOver && b.run.lockCreated) {
        tookOver = true;
        b.host.sleepUntil(b.host.monotonicMs() + heldUpMs);
        unlink(b.lock.c_str());
        writeFile(b.lock, "KESTREL lock of another node\r\n");
      }
      if (op == FileOp::Open && tookOver) ++looksAtLock;
    };
    const int status = runProgram(b.run);
    ASSERT_TRUE(tookOver);
    EXPECT_EQ(readFile(b.lock), "KESTREL lock of another node\r\n");
    if (heldUpMs == 0) {
      // Well within its lease: no look, and its file goes in place.
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(fileExists(b.dir.at("WC/CALLERS.TXT")));
      EXPECT_EQ(looksAtLock, 0);
      continue;
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(b.run.ending, Ending::LockNotObtained);
    EXPECT_FALSE(fileExists(b.dir.at("WC/CALLERS.TXT")));
    EXPECT_EQ(testing::temporaryFilesIn(b.dir.at("WC")), std::vector<std::string>{});
    EXPECT_NE(b.run.screen.rowText(10).find(kCancelLine.substr(11)), std::string::npos);
    EXPECT_NE(b.run.screen.rowText(12).find(
                  "Another node took the lock over while this run was held up."),
              std::string::npos);
    EXPECT_NE(readFile(b.dir.at("KESTREL.ERR"))
                  .find(" ++ LOCK TAKEN OVER BY ANOTHER NODE: nothing more was written\r\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kestrel
