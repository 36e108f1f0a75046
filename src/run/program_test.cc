#include "run/program.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

}  // namespace
}  // namespace kestrel
