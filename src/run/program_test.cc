#include "run/program.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrel
