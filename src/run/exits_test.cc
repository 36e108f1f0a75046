#include "run/exits.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "console/console.h"
#include "host/lock_file.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::endsRun;
using testing::fileExists;
using testing::TempDir;
using testing::TestRun;

TEST(ExitsTest, EndProgramLeavesTheScreenAndTheCursorAtRow24) {
  TempDir dir;
  TestRun t(dir.path());
  t.run->console.drawFrame("BANNER", "", "");
  t.run->console.setColour(15, 0);
  t.run->console.writeAt(12, 2, "status");
  const std::string before = t.screen();
  EXPECT_TRUE(endsRun([&] { EndProgram(*t.run, Ending::NoValidData); }));
  EXPECT_EQ(t.screen(), before);  // nothing cleared
  EXPECT_EQ(t.run->screen.row(), 24);
  EXPECT_EQ(t.run->screen.col(), 1);
  EXPECT_EQ(t.run->screen.foreground(), 7);  // set directly, not mapped to 11 on 1
  EXPECT_EQ(t.run->screen.background(), 0);
  EXPECT_EQ(t.run->ending, Ending::NoValidData);
}

// The run holds the lock: it created C:\KESTREL.PUK.
void holdLock(TestRun& t) {
  t.run->lockFile = *takeLockFile(t.host, "C:\\KESTREL.PUK", 10);
  t.run->lockCreated = true;
}

TEST(ExitsTest, FinishRunRemovesOnlyTheLockThisRunCreated) {
  {
    // Another node's lock: this run created none.
    TempDir dir;
    testing::writeFile(dir.at("kestrel.puk"), "");
    TestRun t(dir.path());
    EXPECT_TRUE(endsRun([&] { FinishRun(*t.run, Ending::CallHandled); }));
    EXPECT_TRUE(fileExists(dir.at("kestrel.puk")));
  }
  struct Case {
    const char* what;
    bool removedMeanwhile;  ///< this run's lock file was deleted while it ran
    bool madeAgain;         ///< and another node made its own in its place
    bool touched;           ///< its time changed (touch, a backup tool)
    bool foreignLock;       ///< another program holds an fcntl lock on it
  };
  const Case cases[] = {
      {"this run's own lock is removed", false, false, false, false},
      // It held the lock so long that another node broke it: that one stays.
      {"another node's lock in its place stays", true, true, false, false},
      {"already gone: nothing to remove, and no failure", true, false, false, false},
      {"touched, it is still this run's own and removed", false, false, true, false},
      {"under a foreign fcntl lock, it is still removed", false, false, false, true},
      {"touched and under a foreign lock, too", false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestRun t(dir.path());
    holdLock(t);
    if (c.removedMeanwhile) {
      ASSERT_EQ(unlink(dir.at("KESTREL.PUK").c_str()), 0);
    }
    if (c.madeAgain) {
      ASSERT_TRUE(createExclusive(t.host, "C:\\KESTREL.PUK"));
    }
    if (c.touched) testing::setModified(dir.at("KESTREL.PUK"), t.host.wallSeconds() + 3600);
    const int foreign = c.foreignLock ? testing::holdForeignLock(dir.at("KESTREL.PUK")) : -1;
    if (c.foreignLock) {
      ASSERT_GE(foreign, 0);
    }
    EXPECT_TRUE(endsRun([&] { FinishRun(*t.run, Ending::CallHandled); }));
    if (foreign >= 0) close(foreign);
    EXPECT_EQ(fileExists(dir.at("KESTREL.PUK")), c.madeAgain);
    EXPECT_EQ(t.run->ending, Ending::CallHandled);
  }
}

// A failure ending gives back the lock this run created, before its report
// waits for a key, so the other nodes are not kept waiting for nothing.
TEST(ExitsTest, FailureEndingsGiveBackTheLockThisRunCreated) {
  struct Case {
    const char* what;
    std::function<void(kestrel::Run&)> ending;
    Ending expected;
  };
  const Case cases[] = {
      {"run-time failure", [](kestrel::Run& run) { RunTimeFailureHandler(run, 61); },
       Ending::RunTimeFailure},
      {"plain-language failure", [](kestrel::Run& run) { RunTimeFailureHandler(run, 70); },
       Ending::RunTimeFailure},
      {"service failure", [](kestrel::Run& run) { ServiceFailureExit(run, 261); },
       Ending::ServiceFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestRun t(dir.path());
    holdLock(t);
    bool lockDuringWait = false;  // seen while the report waits for a key
    t.host.onSleep = [&](std::int64_t) { lockDuringWait |= fileExists(dir.at("KESTREL.PUK")); };
    EXPECT_TRUE(endsRun([&] { c.ending(*t.run); }));
    EXPECT_FALSE(fileExists(dir.at("KESTREL.PUK")));
    EXPECT_FALSE(lockDuringWait);
    EXPECT_EQ(t.run->ending, c.expected);
  }
  // A lock that cannot be removed stays, and the failure is still reported.
  TempDir dir;
  TestRun t(dir.path());
  holdLock(t);
  t.host.failNext(FileOp::Remove, EACCES, 1000);
  EXPECT_TRUE(endsRun([&] { RunTimeFailureHandler(*t.run, 61); }));
  EXPECT_TRUE(fileExists(dir.at("KESTREL.PUK")));
  EXPECT_NE(t.row(21).find(" ++ TRACEBACK: 61"), std::string::npos);
}

TEST(ExitsTest, ConfigurationErrorShowsTheLabelAndMessageOnRow12) {
  TempDir dir;
  TestRun t(dir.path());
  t.run->console.drawFrame("BANNER", "", "");
  t.run->console.writeAt(8, 2, "old status");
  EXPECT_TRUE(endsRun([&] { ConfigurationErrorExit(*t.run, "Bad key"); }));
  EXPECT_EQ(t.row(12), "║    ERROR!  Bad key" + std::string(58, ' ') + "║");
  EXPECT_EQ(t.row(8), "║" + std::string(77, ' ') + "║");
  const Screen& s = t.run->screen;
  EXPECT_EQ(s.cell(12, 6), (Cell{'E', 14, true, 1}));    // 31 on 0, mapped
  EXPECT_EQ(s.cell(12, 14), (Cell{'B', 14, false, 1}));  // 15 on 0, mapped
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(t.run->ending, Ending::ConfigurationError);
}

}  // namespace
}  // namespace kestrel
