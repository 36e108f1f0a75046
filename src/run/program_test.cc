#include "run/program.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/files.h"
#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::TestRun;

TEST(ProgramTest, BareRunDrawsFrameAndEndsAtRow24) {
  TempDir dir;
  TestRun t(dir.path());
  t.start();
  EXPECT_EQ(
      t.row(1), "╔" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 77; ++i) s += "═";
        return s;
      }() + "╗");
  EXPECT_EQ(t.run->screen.row(), 24);
  EXPECT_EQ(t.run->screen.col(), 1);
}

// A host whose environment look-up fails the way a library call can.
struct ThrowingHost : FakeHost {
  using FakeHost::FakeHost;
  std::optional<std::string> environment(const std::string& name) override {
    if (name == "WCNODEID") throw std::out_of_range("position past the end");
    return FakeHost::environment(name);
  }
};

TEST(ProgramTest, AnyOtherFaultOfTheRunIsReportedAsAnInternalFailure) {
  TempDir dir;
  ThrowingHost host(dir.path());
  kestrel::Run run(host);
  runProgram(run);
  EXPECT_EQ(run.screen.rowText(21),
            "║" + std::string(30, ' ') + " ++ TRACEBACK: 51" + std::string(30, ' ') + "║");
  EXPECT_NE(testing::readFile(dir.at("KESTREL.ERR")).find(" ++ TRACEBACK: 51\r\n"),
            std::string::npos);
  EXPECT_EQ(run.screen.row(), 24);
  EXPECT_EQ(run.screen.col(), 1);
}

// A sweep for temporary files left by runs now gone lists each output
// directory, so a writing run sweeps only when it took over a lock file left
// behind (only a run killed outright leaves either) or when chance picks it.
TEST(ProgramTest, ARunSweepsLeftTemporariesWhenItTookOverALeftLockOrByChance) {
  struct Case {
    const char* what;
    bool staleLock;
    bool chosenByChance;
    bool swept;
  };
  const Case cases[] = {
      {"an ordinary run", false, false, false},
      {"a run that broke a stale lock", true, false, true},
      {"a run chosen by chance", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::writeBoard(dir, 1);
    TestRun t(dir.path());
    t.host.setEnv("WCNODEID", "1");
    const std::string left = dir.at("WC/.kestrel-other-box-4242-79.tmp");
    testing::writeFile(left, "partial");
    testing::setModified(left, t.host.wallSeconds() - 2 * kLeftTemporaryAgeSeconds);
    if (c.staleLock) {
      testing::writeFile(dir.at("KESTREL.PUK"), "");
      testing::setModified(dir.at("KESTREL.PUK"), t.host.wallSeconds() - 600);
    }
    if (c.chosenByChance) t.host.setChance(0);
    EXPECT_EQ(t.start(), 0);
    EXPECT_NE(t.row(23).find("updated."), std::string::npos) << t.screen();
    EXPECT_EQ(testing::fileExists(left), !c.swept);
  }
}

}  // namespace
}  // namespace kestrel
