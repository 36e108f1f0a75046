#include "run/exits.h"

#include <gtest/gtest.h>

#include "console/console.h"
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

TEST(ExitsTest, FinishRunRemovesOnlyTheLockThisRunCreated) {
  for (bool created : {false, true}) {
    SCOPED_TRACE(created);
    TempDir dir;
    testing::writeFile(dir.at("kestrel.puk"), "");  // another node's, or ours
    TestRun t(dir.path());
    t.run->lockCreated = created;
    EXPECT_TRUE(endsRun([&] { FinishRun(*t.run, Ending::CallHandled); }));
    EXPECT_EQ(fileExists(dir.at("kestrel.puk")), !created);
  }
  // Created, but already gone: nothing to remove and no failure.
  TempDir dir;
  TestRun t(dir.path());
  t.run->lockCreated = true;
  EXPECT_TRUE(endsRun([&] { FinishRun(*t.run, Ending::CallHandled); }));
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
