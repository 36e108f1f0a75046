/*
 * Exercises the choice of the node number and the start-up sequence against real files in a
 * temporary directory and a test host with its own environment. The table test calls
 * determineNodeNumber directly and also reads the host's call log, so it proves which source was
 * used as well as the result. The other tests go through the whole start to see how a failure or
 * the banner reaches the screen.
 */
#include "run/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "errors/failure_report.h"
#include "host/host.h"
#include "run/node_lock.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::TestRun;
using testing::writeFile;

struct NodeCase {
  const char* what;
  std::optional<std::string> wcNodeId;
  std::optional<std::string> doorSys;
  int node;
  bool opensDoorSys;
};

TEST(StartupTest, NodeNumberComesFromWcnodeidThenDoorSysThenOne) {
  const std::string door7 = "COM1:\r\n2400\r\n8\r\n7\r\nY\r\n";
  // A number ends at the first character that cannot continue it, so "9,5" gives 9 and "12abc"
  // gives 12. Halves go to the even neighbour: 2.5 gives 2, but 1.5 and 3.5 give 2 and 4.
  const NodeCase cases[] = {
      {"unset, no DOOR.SYS", std::nullopt, std::nullopt, 1, false},
      {"3 wins over DOOR.SYS", "3", door7, 3, false},
      {"0 falls back to line 4", "0", door7, 7, true},
      {"256 falls back to line 4", "256", door7, 7, true},
      {"no digits falls back to line 4", "node", door7, 7, true},
      {"unset reads line 4", std::nullopt, door7, 7, true},
      {"30 digits, no DOOR.SYS", "123456789012345678901234567890", std::nullopt, 1, false},
      {"30 digits, DOOR.SYS", "123456789012345678901234567890", door7, 7, true},
      {"half goes to even", "2.5", std::nullopt, 2, false},
      {"above half rounds up", "2.6", std::nullopt, 3, false},
      {"3.5 goes to 4", "3.5", std::nullopt, 4, false},
      {"leading blanks", "  12abc", std::nullopt, 12, false},
      {"255 is the last node", "255", std::nullopt, 255, false},
      {"negative", "-3", door7, 7, true},
      {"line 4 holds 256", "", "a\r\nb\r\nc\r\n256\r\n", 1, true},
      {"line 4 empty", "", "a\r\nb\r\nc\r\n\r\nx\r\n", 1, true},
      {"line 4 keeps its commas", "", "a\nb\nc\n9,5\n", 9, true},
      {"line 4 with 1.5", "", "a\nb\nc\n1.5", 2, true},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Directory and host are new for each case, so no DOOR.SYS or logged call carries over from
    // the one before.
    TempDir dir;
    if (c.doorSys) writeFile(dir.at("DOOR.SYS"), *c.doorSys);
    TestRun t(dir.path());
    if (c.wcNodeId) {
      t.host.setEnv("WCNODEID", *c.wcNodeId);
    } else {
      t.host.unsetEnv("WCNODEID");
    }
    EXPECT_EQ(determineNodeNumber(t.host), c.node);
    // With "3" in the variable the node is settled before the file is touched, so the log must
    // hold no Open.
    const auto& log = t.host.callLog();
    const bool opened = std::find(log.begin(), log.end(), FileOp::Open) != log.end();
    EXPECT_EQ(opened, c.opensDoorSys);
  }
}

TEST(StartupTest, DoorSysInAnyLetterCaseIsFound) {
  TempDir dir;
  writeFile(dir.at("door.sys"), "a\nb\nc\n42\n");
  TestRun t(dir.path());
  t.host.unsetEnv("WCNODEID");
  EXPECT_EQ(determineNodeNumber(t.host), 42);
}

TEST(StartupTest, ShortDoorSysIsReportedAsInputPastEnd) {
  TempDir dir;
  // Only three lines: "0" in the variable sends the search to the file, and the fourth read runs
  // past its end.
  writeFile(dir.at("DOOR.SYS"), "COM1:\r\n2400\r\n8\r\n");
  TestRun t(dir.path());
  t.host.setEnv("WCNODEID", "0");
  t.start();
  // The 17-character message is centred in the 77 columns between the borders, 30 blanks on either
  // side; the error log gets it without that trailing padding.
  EXPECT_EQ(t.row(21),
            "║" + std::string(30, ' ') + " ++ TRACEBACK: 62" + std::string(30, ' ') + "║");
  EXPECT_NE(testing::readFile(dir.at("KESTREL.ERR")).find(" ++ TRACEBACK: 62\r\n"),
            std::string::npos);
  EXPECT_EQ(t.run->screen.row(), 24);
  EXPECT_EQ(t.run->screen.col(), 1);
}

TEST(StartupTest, StartUpDrawsTheBannerAndSetsTheRunValues) {
  TempDir dir;
  TestRun t(dir.path());
  t.host.setEnv("WCNODEID", "9");
  startUp(*t.run);
  EXPECT_EQ(t.run->nodeNumber, 9);
  EXPECT_EQ(kLockFilePath, "C:\\KESTREL.PUK");
  EXPECT_EQ(kErrorLogName, "KESTREL.ERR");
  EXPECT_EQ(kLockRetryLimit, 50);
  // The 54-character banner starts at column 40 - 27 = 13.
  EXPECT_EQ(t.run->screen.rowBytes(2).substr(12, 54), kBannerLine1);
  // Without the cast, 204 would compare as -52 where plain char is signed.
  EXPECT_EQ(static_cast<unsigned char>(t.run->screen.rowBytes(5)[0]), 204);
}

}  // namespace
}  // namespace kestrel
