#include "run/exits.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "host/files.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::endsRun;
using testing::fileExists;
using testing::TempDir;
using testing::TestRun;

TEST(ExitsTest, EndProgramLeavesTheScreenAndTheCursorAtRow24) {
  TempDir dir;
  testing::writeFile(dir.at("NODEINFO.DAT"), "x");
  TestRun t(dir.path());
  drawFrame(*t.run, "BANNER", "", "");
  setColour(*t.run, 15, 0);
  writeAt(*t.run, 12, 2, "status");
  int fd = -1;
  bool onDirectory = false;
  ASSERT_EQ(openReadOnly(t.host, "NODEINFO.DAT", &fd, &onDirectory), 0);
  t.run->nodeInfoHandle = fd;
  const std::string before = t.screen();
  EXPECT_TRUE(endsRun([&] { EndProgram(*t.run); }));
  EXPECT_EQ(t.screen(), before);  // nothing cleared
  EXPECT_EQ(t.run->screen.row(), 24);
  EXPECT_EQ(t.run->screen.col(), 1);
  EXPECT_EQ(t.run->screen.foreground(), 7);  // set directly, not mapped to 11 on 1
  EXPECT_EQ(t.run->screen.background(), 0);
  EXPECT_EQ(t.run->nodeInfoHandle, -1);
  EXPECT_EQ(t.host.callLog().back(), FileOp::Close);
}

TEST(ExitsTest, FinishRunRemovesOnlyTheLockThisRunCreated) {
  for (bool created : {false, true}) {
    SCOPED_TRACE(created);
    TempDir dir;
    testing::writeFile(dir.at("kestrel.puk"), "");  // another node's, or ours
    TestRun t(dir.path());
    t.run->lockCreated = created;
    EXPECT_TRUE(endsRun([&] { FinishRun(*t.run); }));
    EXPECT_EQ(fileExists(dir.at("kestrel.puk")), !created);
  }
  // Created, but already gone: nothing to remove and no failure.
  TempDir dir;
  TestRun t(dir.path());
  t.run->lockCreated = true;
  EXPECT_TRUE(endsRun([&] { FinishRun(*t.run); }));
}

TEST(ExitsTest, ConfigurationErrorShowsTheLabelAndMessageOnRow12) {
  TempDir dir;
  TestRun t(dir.path());
  drawFrame(*t.run, "BANNER", "", "");
  writeAt(*t.run, 8, 2, "old status");
  t.run->configErrorText = "Bad key";
  EXPECT_TRUE(endsRun([&] { ConfigurationErrorExit(*t.run, "Bad key"); }));
  EXPECT_EQ(t.row(12), "║    ERROR!  Bad key" + std::string(58, ' ') + "║");
  EXPECT_EQ(t.row(8), "║" + std::string(77, ' ') + "║");
  const Screen& s = t.run->screen;
  EXPECT_EQ(s.cell(12, 6), (Cell{'E', 14, true, 1}));    // 31 on 0, mapped
  EXPECT_EQ(s.cell(12, 14), (Cell{'B', 14, false, 1}));  // 15 on 0, mapped
  EXPECT_EQ(t.run->configErrorText, "");
  EXPECT_EQ(s.row(), 24);
}

}  // namespace
}  // namespace kestrel
