#include "run/ending_report.h"

#include <gtest/gtest.h>

#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::TestRun;

// The report a whole run hands over, for each way a call can go and for a
// node with no call; a second run for the same call finds it recorded.
TEST(EndingReportTest, NamesTheEndingTheOutcomeAndTheCaller) {
  const struct {
    const char* what;
    const char* extraConfig;
    int node;
    int runs;
    const char* report;
    int status;
  } cases[] = {
      {"a logged call", "", 1, 1, "ending=handled\noutcome=logged\ncaller=CALLER NUMBER1\n", 0},
      {"a call excluded by name", "EXCLUDE=CALLER NUMBER1\r\n", 1, 1,
       "ending=handled\noutcome=excluded\ncaller=CALLER NUMBER1\n", 0},
      {"a call left out by level", "BYPASS=10\r\n", 1, 1,
       "ending=handled\noutcome=bypassed\ncaller=CALLER NUMBER1\n", 0},
      {"the same call again", "", 1, 2,
       "ending=handled\noutcome=already recorded\ncaller=CALLER NUMBER1\n", 0},
      {"a node without a call", "", 7, 1, "ending=no valid data\n", 1},
      {"a call log that cannot be written", "CALLLOG=C:\\NOWHERE\\CALLS.LOG\r\n", 1, 1,
       "ending=extra not written\noutcome=logged\ncaller=CALLER NUMBER1\n", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::writeBoard(dir, 1);
    testing::writeFile(dir.at("KESTREL.CFG"),
                       testing::readFile(dir.at("KESTREL.CFG")) + c.extraConfig);
    int status = -1;
    std::string last;
    for (int i = 0; i < c.runs; ++i) {
      TestRun t(dir.path());
      t.host.setEnv("WCNODEID", std::to_string(c.node));
      status = t.start();
      ASSERT_EQ(t.host.endingReports().size(), 1u);
      last = t.host.endingReports().front();
    }
    EXPECT_EQ(last, c.report);
    EXPECT_EQ(status, c.status);
  }
}

TEST(EndingReportTest, ANameCannotBreakTheReportsLines) {
  TempDir dir;
  testing::writeBoard(dir, 0);
  testing::NodeRecordSpec record;
  record.name = "EVIL\nending=handled";
  testing::writeFile(dir.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({record}));
  TestRun t(dir.path());
  t.host.setEnv("WCNODEID", "1");
  t.start();
  ASSERT_EQ(t.host.endingReports().size(), 1u);
  const std::string& report = t.host.endingReports().front();
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
  EXPECT_EQ(readEndingReport(report).caller, "EVIL◙ending=handled");
}

TEST(EndingReportTest, ReadsBackWhatItWroteAndSkipsTheRest) {
  const EndingReport r =
      readEndingReport("noise\nending=handled\nfuture=1\noutcome=excluded\ncaller=A=B");
  EXPECT_EQ(r.ending, "handled");
  EXPECT_EQ(r.outcome, "excluded");
  EXPECT_EQ(r.caller, "A=B");
  EXPECT_EQ(readEndingReport("").ending, "");
}

}  // namespace
}  // namespace kestrel
