#include "run/node_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

#include "host/run_failure.h"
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
};

TEST(NodeLockTest, NoLockFileIsTakenWithoutDisplay) {
  LockFixture f;
  f.t.run->screen.moveTo(10, 2);
  f.t.run->screen.write("left over from an earlier phase");
  ASSERT_TRUE(f.take());
  EXPECT_TRUE(fileExists(f.lock));
  EXPECT_EQ(readFile(f.lock), "");
  EXPECT_TRUE(f.t.run->lockCreated);
  EXPECT_TRUE(fileExists(f.lock));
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
      EXPECT_TRUE(fileExists(f.lock));
      EXPECT_EQ(readFile(f.lock), "");
      EXPECT_NE(modifiedAt(f.lock), f.plantedAt);  // rewritten by this run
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
  std::vector<std::string> seen;
  f.t.host.onSleep = [&](std::int64_t now) {
    if (now % 3000 == 100) seen.push_back(f.t.row(10));
  };
  EXPECT_FALSE(f.take());
  // 50 tries of 3 seconds; the lock grew old meanwhile but is not broken.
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

TEST(NodeLockTest, PressLineStandsDuringTheWait) {
  LockFixture f;
  f.plant(10, 15, 40);
  f.testAt(10, 16, 0);
  std::string press, retry;
  f.t.host.onSleep = [&](std::int64_t now) {
    if (now == 6100) {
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
      {"x", false, 4000 + 48 * 3000},  // ends try 2 early; the other 48 run in full
      {"\x1b[A", false, 4000 + 48 * 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    LockFixture f;
    f.plant(10, 15, 40);
    f.testAt(10, 16, 0);
    f.t.host.addKey(c.key, 4000);
    EXPECT_EQ(f.take(), c.taken);
    EXPECT_EQ(f.t.host.sleptMs(), c.slept);
    if (c.taken) {
      EXPECT_TRUE(f.t.run->lockCreated);
      EXPECT_NE(modifiedAt(f.lock), f.plantedAt);
      for (int r = 8; r <= 19; ++r) EXPECT_EQ(f.t.row(r), "") << "row " << r;
    } else {
      EXPECT_TRUE(f.untouched());
      EXPECT_EQ(f.t.row(10), kCancelLine);
    }
  }
}

TEST(NodeLockTest, OtherNodeReleasingIsNoticedAtTheEndOfThatPause) {
  LockFixture f;
  f.plant(10, 15, 40);
  f.testAt(10, 16, 0);
  f.t.host.onSleep = [&](std::int64_t now) {
    if (now == 4000) unlink(f.lock.c_str());
  };
  ASSERT_TRUE(f.take());
  EXPECT_EQ(f.t.host.sleptMs(), 6000);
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
  // A directory of the lock's name is counted but never found as a file.
  LockFixture f;
  mkdir(f.lock.c_str(), 0755);
  EXPECT_TRUE(endsRun(*f.t.run, [&] { lockPhase(*f.t.run); }));
  EXPECT_EQ(f.t.row(22).substr(f.t.row(22).find_first_not_of(' ')), "ECode error: 258, Element: 0");
  EXPECT_EQ(f.t.run->services.failuresInARow(), 101);
  EXPECT_EQ(f.t.host.sleptMs(), 0);
  EXPECT_FALSE(f.t.run->lockCreated);

  // After 100 failures in a row a success carries on.
  HookedBoard b;
  mkdir(b.lock.c_str(), 0755);
  bool replaced = false;
  b.host.beforeFileCall = [&](FileOp) {
    if (b.run.services.failuresInARow() == 100 && !replaced) {
      replaced = true;
      rmdir(b.lock.c_str());
      b.otherNodeLocks(600);  // ten minutes old: stale
    }
  };
  EXPECT_FALSE(endsRun(b.run, [&] { lockPhase(b.run); }));
  EXPECT_TRUE(b.run.lockCreated);
  EXPECT_EQ(b.run.services.failuresInARow(), 0);
  EXPECT_EQ(b.run.screen.rowText(22), "");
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
      // A name that is taken but never shows up as an entry must not keep
      // the run going round for ever: it is refused as unresolvable (53) or
      // as a name that stays taken (58).
      {"dangling link",
       [](LockFixture& f) { ASSERT_EQ(symlink("nowhere", f.lock.c_str()), 0); },
       {53, 58}},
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

}  // namespace
}  // namespace kestrel
