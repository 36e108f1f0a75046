#include "callers/node_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "callers/caller_format.h"
#include "host/ascii_text.h"
#include "run/program.h"
#include "run/run_state.h"
#include "run/startup.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::centredBand;

using testing::NodeRecordSpec;
using testing::TempDir;
using testing::TestRun;

enum class NodeReadOutcome { Valid, NoValidData };

struct NodeFixture {
  TempDir dir;
  TestRun t{dir.path()};
  CallerRecord record;

  void writeNodeInfo(const std::string& bytes) {
    testing::writeFile(dir.at("NODEINFO.DAT"), bytes);
  }
  NodeReadOutcome read(int node) {
    Run& run = *t.run;
    const auto read =
        readNodeInfo(run.host, run.services, "NODEINFO.DAT", node, run.config.keptTranslations());
    record = read.value_or(CallerRecord{});
    return read ? NodeReadOutcome::Valid : NodeReadOutcome::NoValidData;
  }
  long calls(FileOp op) const {
    const auto& log = t.host.callLog();
    return std::count(log.begin(), log.end(), op);
  }
  /// Every handle that was opened has been closed again.
  bool allClosed() const { return testing::openHandleCount() == handlesAtStart; }
  const std::size_t handlesAtStart = testing::openHandleCount();
  // `width` bytes of a screen row from column `col`.
  std::string cells(int row, int col, int width) const {
    return testing::cells(t.run->screen, row, col, width);
  }
};

std::vector<NodeRecordSpec> numberedNodes(int count) {
  std::vector<NodeRecordSpec> nodes(count);
  for (int n = 1; n <= count; ++n) nodes[n - 1].name = "CALLER " + std::to_string(n);
  return nodes;
}

TEST(NodeInfoTest, ReadsTheRecordOfTheNode) {
  NodeFixture f;
  const std::string file = testing::nodeInfoFile(numberedNodes(255));
  ASSERT_EQ(file.size(), 60928u);  // node 255 ends at byte 60,927
  f.writeNodeInfo(file);
  for (int node : {1, 2, 255}) {
    ASSERT_EQ(f.read(node), NodeReadOutcome::Valid) << node;
    EXPECT_EQ(f.record.name, padRight("CALLER " + std::to_string(node), 25));
    EXPECT_EQ(f.record.node, node);
    EXPECT_TRUE(f.allClosed());
  }
  EXPECT_EQ(f.record.security, "10");
  EXPECT_EQ(f.record.location, padRight("Anytown, ST", 25));
  EXPECT_EQ(f.record.baud, " 2400");
  EXPECT_EQ(f.record.date, "03/17/23");
  EXPECT_EQ(f.record.time, " 9:05pm");
  EXPECT_EQ(f.t.run->services.lastECode(), 0);

  // One byte short of node 255's record: no valid data.
  f.writeNodeInfo(file.substr(0, file.size() - 1));
  EXPECT_EQ(f.read(255), NodeReadOutcome::NoValidData);
  EXPECT_EQ(f.read(254), NodeReadOutcome::Valid);
  EXPECT_TRUE(f.allClosed());
}

TEST(NodeInfoTest, FileOfTwoRecords) {
  NodeFixture f;
  f.writeNodeInfo(testing::nodeInfoFile(numberedNodes(1)));  // 476 bytes
  EXPECT_EQ(f.read(1), NodeReadOutcome::Valid);
  EXPECT_EQ(f.read(2), NodeReadOutcome::NoValidData);
  EXPECT_EQ(f.calls(FileOp::Close), 2);
  EXPECT_TRUE(f.allClosed());
}

TEST(NodeInfoTest, LengthBytesAreCapped) {
  const struct {
    NodeRecordSpec record;
    const char* security;
    const char* name;
    const char* location;
  } cases[] = {
      {{.name = "ABCDEFGHIJKLMNOPQRSTUVWXY", .nameLength = 200},
       "10",
       "ABCDEFGHIJKLMNOPQRSTUVWXY",
       "Anytown, ST"},
      {{.security = "ABCDEFGHIJKLMN", .securityLength = 12},
       "ABCDEFGHIJ",
       "JOHN DOE",
       "Anytown, ST"},
      {{.security = "10", .securityLength = 0}, "", "JOHN DOE", "Anytown, ST"},
      {{.location = "CHICAGO IL.LONGER TEXT HERE", .locationLength = 11},
       "10",
       "JOHN DOE",
       "Chicago IL"},
      {{.location = "", .locationLength = 0}, "10", "JOHN DOE", ""},
  };
  for (const auto& c : cases) {
    NodeFixture f;
    f.writeNodeInfo(testing::nodeInfoFile({c.record}));
    ASSERT_EQ(f.read(1), NodeReadOutcome::Valid) << c.name;
    EXPECT_EQ(f.record.security, c.security);
    EXPECT_EQ(f.record.name, padRight(c.name, 25));
    EXPECT_EQ(f.record.location, padRight(c.location, 25));
  }
}

TEST(NodeInfoTest, UnsignedRateAndTranslations) {
  NodeFixture f;
  f.t.run->config.translations[0] = {57600, 115200};
  f.t.run->config.translationCount = 1;
  f.writeNodeInfo(testing::nodeInfoFile(
      {{.baud = 57600, .dayCount = 65535, .seconds = -1}, {.baud = 0, .dayCount = 32768}}));
  ASSERT_EQ(f.read(1), NodeReadOutcome::Valid);
  EXPECT_EQ(f.record.baud, "15200");
  EXPECT_EQ(f.record.date, "06/06/79");
  EXPECT_EQ(f.record.time, "00:00");
  ASSERT_EQ(f.read(2), NodeReadOutcome::Valid);
  EXPECT_EQ(f.record.baud, "LOCAL");
  EXPECT_EQ(f.record.date, "09/19/89");
}

TEST(NodeInfoTest, ShowsTheRecordOnRows8To18) {
  NodeFixture f;
  std::vector<NodeRecordSpec> nodes(12);
  nodes[11] = {.security = "SYSOP", .name = "JANE Q\rPUBLIC", .location = "SEATTLE, WA"};
  f.writeNodeInfo(testing::nodeInfoFile(nodes));
  ASSERT_EQ(f.read(12), NodeReadOutcome::Valid);
  showCallerRecord(f.t.run->console, f.record);
  const std::string blank(77, ' ');
  const std::string rows[] = {
      "    Node ID: 12 ",
      "",
      "Last Caller: JANE Q\rPUBLIC            ",
      "",
      "   Location: Seattle, WA              ",
      "",
      "   Security: SYSOP",
      "",
      "  Baud Rate:  2400",
      "",
      "Date & Time: 03/17/23    9:05pm",
  };
  for (int row = 8; row <= 18; ++row) {
    const std::string& text = rows[row - 8];
    std::string expected = std::string(20, ' ') + text;
    expected.resize(77, ' ');
    EXPECT_EQ(f.cells(row, 2, 77), expected) << "row " << row;
  }
  // The carriage return in the name is drawn as its glyph, not obeyed.
  EXPECT_EQ(f.t.row(10), std::string(21, ' ') + "Last Caller: JANE Q♪PUBLIC");
}

TEST(NodeInfoTest, EmptySecurityShowsNothingBehindTheLabel) {
  NodeFixture f;
  f.writeNodeInfo(testing::nodeInfoFile({{.securityLength = 0}}));
  ASSERT_EQ(f.read(1), NodeReadOutcome::Valid);
  showCallerRecord(f.t.run->console, f.record);
  EXPECT_EQ(f.cells(14, 22, 57), "   Security: " + std::string(44, ' '));
}

TEST(NodeInfoTest, ServiceFailuresAreRetried) {
  const struct {
    FileOp op;
    int err;
    int count;
    bool ends;
    const char* message;  // row 22 when the run ends
    long opens;
    long reads;
    long closes;
  } cases[] = {
      {FileOp::Open, EACCES, 100, false, "", 101, 1, 1},
      {FileOp::Open, EACCES, 101, true, "ECode error: 261, Element: 0", 101, 0, 0},
      {FileOp::Read, EIO, 100, false, "", 1, 101, 1},
      {FileOp::Read, EIO, 101, true, "ECode error: 287, Element: 0", 1, 101, 1},
      {FileOp::Close, EIO, 1, true, "ECode error: 287, Element: 0", 1, 1, 1},
  };
  for (const auto& c : cases) {
    NodeFixture f;
    f.writeNodeInfo(testing::nodeInfoFile({{}}));
    f.t.host.failNext(c.op, c.err, c.count);
    const bool ended = testing::endsRun(*f.t.run, [&] { f.read(1); });
    SCOPED_TRACE(std::to_string(c.count) + " failures of op " +
                 std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(f.calls(FileOp::Open), c.opens);
    EXPECT_EQ(f.calls(FileOp::Read), c.reads);
    EXPECT_EQ(f.calls(FileOp::Close), c.closes);  // an opened handle is closed once
    EXPECT_TRUE(f.allClosed());
    if (c.ends) {
      EXPECT_EQ(f.cells(22, 2, 77), centredBand(c.message));
    } else {
      EXPECT_EQ(f.t.run->services.failuresInARow(), 0);
      EXPECT_EQ(f.t.run->services.lastECode(), 0);
      EXPECT_EQ(f.record.name, padRight("JOHN DOE", 25));
    }
  }
}

// A record without a caller ends the run with the message and leaves every
// file as it was.
TEST(NodeInfoTest, NoCallerChangesNothing) {
  const struct {
    std::vector<NodeRecordSpec> nodes;
    int node;
  } cases[] = {
      {{{}, {}, {.nameLength = 0}}, 3},
      {{{}}, 2},
  };
  for (const auto& c : cases) {
    NodeFixture f;
    f.t.host.setEnv("WCNODEID", std::to_string(c.node));
    f.writeNodeInfo(testing::nodeInfoFile(c.nodes));
    testing::writeFile(f.dir.at("SAVE.TXT"), "\r\nold history\r\n");
    startUp(*f.t.run);
    Config& config = f.t.run->config;
    config.nodeInfoPath = "NODEINFO.DAT";
    config.saveFilePath = "SAVE.TXT";
    config.outputs[0] = "SAVE.TXT";
    const auto before = testing::listDir(f.dir.path());
    const std::string nodeInfo = testing::readFile(f.dir.at("NODEINFO.DAT"));
    EXPECT_TRUE(testing::endsRun([&] { phasesAfterConfig(*f.t.run); }));
    EXPECT_EQ(f.cells(12, 2, 77), centredBand("No valid data found in NODEINFO.DAT for Node " +
                                              std::to_string(c.node)));
    EXPECT_EQ(testing::listDir(f.dir.path()), before);
    EXPECT_EQ(testing::readFile(f.dir.at("SAVE.TXT")), "\r\nold history\r\n");
    EXPECT_EQ(testing::readFile(f.dir.at("NODEINFO.DAT")), nodeInfo);
    EXPECT_EQ(f.t.row(20), "║" + std::string(77, ' ') + "║");  // history never reached
  }
}

}  // namespace
}  // namespace kestrel
