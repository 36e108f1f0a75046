#include "callers/caller_history.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "callers/caller_format.h"
#include "callers/history_line.h"
#include "callers/node_info.h"
#include "host/ascii_text.h"
#include "host/run_failure.h"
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

// The call on node 3 that every test logs: 03/17/23 at 9:05pm.
constexpr const char* kNewCallKey = "03/17  9:05pm     3 ";

std::string joinLines(const std::vector<std::string>& lines) {
  return testing::crlfLines(lines);
}

// A save file as the bulletin writer leaves it for the BBS name "BBS":
// nine header lines, the calls, a blank line and "<EOF>".
std::string saveFile(const std::vector<std::string>& calls) {
  std::vector<std::string> lines = {
      "",
      std::string(37, ' ') + "\xc9\xcd\xcd\xcd\xcd\xcd\xbb",
      std::string(37, ' ') + "\xba BBS \xba",
      std::string(37, ' ') + "\xc8\xcd\xcd\xcd\xcd\xcd\xbc",
      " ",
      "                             LOG OF LAST 300 CALLERS",
      " ",
      " Date   Time   Node  Baud   Caller                    From",
      std::string(79, '\xcd'),
  };
  lines.insert(lines.end(), calls.begin(), calls.end());
  lines.push_back(" ");
  lines.push_back("<EOF>");
  return joinLines(lines);
}

// A stored call distinct from the new one in its first 20 columns.
std::string storedCall(int i) {
  char date[16], time[16];
  std::snprintf(date, sizeof date, "01/%02d", i % 28 + 1);
  std::snprintf(time, sizeof time, "10:%02dam", i % 60);
  const std::string name = "CALLER " + std::to_string(i);
  return std::string(
      trimmedRight(composeHistoryLine({date, time, i % 255 + 1, " 2400", name, ""})));
}

struct HistoryFixture {
  TempDir dir;
  TestRun t{dir.path()};
  Run& run = *t.run;

  explicit HistoryFixture(const NodeRecordSpec& caller = {}) {
    t.host.setEnv("WCNODEID", "3");
    testing::writeFile(dir.at("NODEINFO.DAT"), testing::nodeInfoFile({{}, {}, caller}));
    startUp(run);
    run.config.nodeInfoPath = "NODEINFO.DAT";
    run.config.saveFilePath = "SAVE.TXT";
    run.config.outputs[0] = "SAVE.TXT";
    run.config.outputCount = 1;
  }
  void writeSave(const std::string& bytes) { testing::writeFile(dir.at("SAVE.TXT"), bytes); }
  // Reads node 3's caller into the run; true for a record with a call.
  bool readCaller() {
    const auto caller =
        readNodeInfo(run.host, run.services, "NODEINFO.DAT", 3, run.config.keptTranslations());
    if (caller) run.caller = *caller;
    return caller.has_value();
  }
  // The history phase, its decision kept as the run keeps it.
  void update() {
    run.callExcluded = updateHistory(run.console, run.host, run.config, run.caller, run.history) !=
                       CallDecision::Logged;
  }
  std::string band(int row) const { return testing::cells(run.screen, row, 2, 77); }
  // The whole run after the configuration; true when it ended.
  bool runSequence() {
    return testing::endsRun([&] { phasesAfterConfig(run); });
  }
};

TEST(CallerHistoryTest, KeepsThe299NewestStoredCalls) {
  HistoryFixture f;
  std::vector<std::string> calls;
  for (int i = 0; i < 350; ++i) calls.push_back(storedCall(i));
  // Lines under 15 characters are no calls; a 15-character line is kept as it is.
  calls.insert(calls.begin() + 3, {"", "ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNO"});
  f.writeSave(saveFile(calls));
  ASSERT_TRUE(f.readCaller());
  f.update();
  EXPECT_FALSE(f.run.callExcluded);
  EXPECT_EQ(historyColumns(f.run.history[0], 1, kHistoryKeyWidth), kNewCallKey);
  EXPECT_EQ(f.run.history[0], historyLine(f.run.caller));
  EXPECT_EQ(f.run.history[1], storedCall(0));
  EXPECT_EQ(f.run.history[3], storedCall(2));
  EXPECT_EQ(f.run.history[4], "ABCDEFGHIJKLMNO");
  EXPECT_EQ(f.run.history[5], storedCall(3));
  EXPECT_EQ(f.run.history[299], storedCall(297));
  EXPECT_EQ(f.run.history[300], "");
  EXPECT_EQ(f.band(20), centredBand("Updating caller information."));
  EXPECT_EQ(f.t.host.sleptMs(), 1000);
}

TEST(CallerHistoryTest, SameCallAmongTheNineNewestIsNotLoggedAgain) {
  const struct {
    int slot;
    bool duplicate;
    bool droppedLine;  ///< a line too short for a call stands before the calls
  } cases[] = {
      {1, true, false}, {9, true, false}, {9, true, true}, {10, false, false}, {11, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + (c.droppedLine ? ", dropped line" : ""));
    HistoryFixture f;
    f.run.config.bbsName = "BBS";
    std::vector<std::string> calls;
    for (int i = 1; i < c.slot; ++i) calls.push_back(storedCall(i));
    // Date, time, node and name decide; the rate and location may differ.
    calls.push_back(std::string(kNewCallKey) + "28800 \xb3 JOHN DOE                  ELSEWHERE");
    calls.push_back(storedCall(99));
    const std::string written = saveFile(calls);         // as the writer leaves it
    if (c.droppedLine) calls.insert(calls.begin(), "");  // does not take a slot
    f.writeSave(saveFile(calls));
    const auto names = testing::listDir(f.dir.path());
    EXPECT_TRUE(f.runSequence());
    if (c.duplicate) {
      // Not logged again. A save file as the writer left it stays as it
      // is; one that differs from what its calls give is written again.
      EXPECT_EQ(testing::readFile(f.dir.at("SAVE.TXT")), written);
      EXPECT_EQ(f.run.callExcluded, !c.droppedLine);
      EXPECT_EQ(f.band(23),
                centredBand(c.droppedLine ? "Output file is updated."
                                          : "Output file is unchanged - call excluded."));
      EXPECT_EQ(testing::listDir(f.dir.path()), names);
    } else {
      EXPECT_FALSE(f.run.callExcluded);
      EXPECT_EQ(f.band(23), centredBand("Output file is updated."));
      EXPECT_EQ(historyColumns(f.run.history[c.slot], 1, kHistoryKeyWidth), kNewCallKey);
      EXPECT_EQ(f.run.history[c.slot + 1], storedCall(99));
    }
  }
}

// A caller who drops carrier and the next one who connects within the
// same minute on the same node: two calls, both logged; the second run for
// either of them still finds it.
TEST(CallerHistoryTest, TwoCallersInOneMinuteOnOneNodeAreTwoCalls) {
  HistoryFixture f({.name = "MARY ROE"});
  f.run.config.bbsName = "BBS";
  const std::string first = std::string(kNewCallKey) + " 2400 \xb3 JOHN DOE";
  f.writeSave(saveFile({first, storedCall(1)}));
  EXPECT_TRUE(f.runSequence());
  EXPECT_FALSE(f.run.callExcluded);
  EXPECT_EQ(f.band(23), centredBand("Output file is updated."));
  EXPECT_EQ(storedCallerName(f.run.history[0]).substr(0, 8), "MARY ROE");
  EXPECT_EQ(f.run.history[1], first);

  HistoryFixture again({.name = "MARY ROE"});
  again.run.config.bbsName = "BBS";
  again.writeSave(testing::readFile(f.dir.at("SAVE.TXT")));
  EXPECT_TRUE(again.runSequence());
  EXPECT_TRUE(again.run.callExcluded);
  EXPECT_EQ(again.band(23), centredBand("Output file is unchanged - call excluded."));
}

TEST(CallerHistoryTest, SameCallRule) {
  const std::string line = std::string(kNewCallKey) + " 2400 \xb3 JOHN DOE                  HERE";
  const struct {
    std::string other;
    bool same;
  } cases[] = {
      {line, true},
      {std::string(kNewCallKey) + "LOCAL \xb3 JOHN DOE", true},  // rate, location, padding
      {std::string(kNewCallKey) + " 2400 \xb3 JOHN DOES", false},
      {std::string(kNewCallKey) + " 2400 \xb3 MARY ROE", false},
      {"03/17  9:05pm     4  2400 \xb3 JOHN DOE", false},
      {"03/17  9:06pm     3  2400 \xb3 JOHN DOE", false},
      {"03/18  9:05pm     3  2400 \xb3 JOHN DOE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(sameHistoryCall(line, c.other), c.same);
    EXPECT_EQ(sameHistoryCall(c.other, line), c.same);
  }
}

TEST(CallerHistoryTest, SaveFileWithoutCalls) {
  const std::vector<std::string> header9 = {"", "a", "b", "c", " ", "d", " ", "e", "f"};
  const std::string cases[] = {
      "",
      joinLines({"", "a", "b"}),
      joinLines(header9),
      joinLines(header9) + " \r\n<EOF>\r\n",
      joinLines({"", "a", "b"}) + "\x1a" + storedCall(1),
  };
  for (const auto& save : cases) {
    HistoryFixture f;
    f.writeSave(save);
    EXPECT_FALSE(
        loadHistory(f.run.host, "SAVE.TXT", std::string(kNewCallKey) + "x", f.run.history));
    for (int slot = 1; slot <= kHistoryCapacity; ++slot) ASSERT_EQ(f.run.history[slot], "");
  }
}

TEST(CallerHistoryTest, MissingSaveFileIsNotRead) {
  HistoryFixture f;
  f.run.config.saveFileMissing = true;
  // The status line stands through the history's pause; the writer clears it.
  std::string duringPause;
  f.t.host.onSleep = [&](std::int64_t) {
    if (duringPause.empty()) duringPause = f.band(20);
  };
  EXPECT_TRUE(f.runSequence());
  EXPECT_FALSE(f.run.callExcluded);
  EXPECT_EQ(duringPause, centredBand("Creating output files."));
  EXPECT_EQ(historyColumns(f.run.history[0], 1, kHistoryKeyWidth), kNewCallKey);
  EXPECT_EQ(f.run.history[1], "");
}

// The configuration is read before the lock is taken: a save file that
// another node created meanwhile is still read, not written over.
TEST(CallerHistoryTest, SaveFileCreatedByAnotherNodeSinceTheConfigurationIsRead) {
  HistoryFixture f;
  f.run.config.saveFileMissing = true;
  f.writeSave(saveFile({storedCall(1), storedCall(2)}));
  ASSERT_TRUE(f.readCaller());
  f.update();
  EXPECT_FALSE(f.run.callExcluded);
  EXPECT_EQ(f.run.history[1], storedCall(1));
  EXPECT_EQ(f.run.history[2], storedCall(2));
  EXPECT_EQ(f.band(20), centredBand("Creating output files."));
}

// A stored line longer than a history line is cut to 79 characters.
TEST(CallerHistoryTest, OverlongStoredLinesAreCutTo79Characters) {
  HistoryFixture f;
  const std::string longLine = storedCall(1) + std::string(200, 'x');
  f.writeSave(saveFile({longLine, storedCall(2)}));
  ASSERT_TRUE(f.readCaller());
  f.update();
  EXPECT_EQ(f.run.history[1], longLine.substr(0, 79));
  EXPECT_EQ(f.run.history[2], storedCall(2));
}

TEST(CallerHistoryTest, ReadFailureIsARunTimeFailure) {
  HistoryFixture f;
  f.writeSave(saveFile({storedCall(1)}));
  f.t.host.failNext(FileOp::Read, EIO, 1);
  try {
    loadHistory(f.run.host, "SAVE.TXT", kNewCallKey, f.run.history);
    ADD_FAILURE() << "no failure raised";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.number, 57);
  }
}

TEST(CallerHistoryTest, Exclusions) {
  const struct {
    const char* name;
    const char* security;
    const char* excludeText;
    const char* bypassList;
    bool excluded;
  } cases[] = {
      {"JOHN", "10", "JOHNSON", "", true},
      {"JOHN SMITH", "10", "BOB,JOHN SMITH", "", true},
      {"John Smith", "10", "JOHN SMITH", "", false},
      {"JOHN", "10", "", "", false},
      {"SMITH", "10", "JOHN", "", false},
      {"JOHN", "10", "", " 10 20 ", true},
      {"JOHN", "100", "", " 10 20 ", false},
      {"JOHN", "1", "", " 10 20 ", false},
      {"JOHN", "20", "", " 10 20 ", true},
      {"JOHN", "", "", " 10  20 ", true},
      {"JOHN", "", "", " 10 20 ", false},
      {"JOHN", "", "", "", false},
      {"JOHN", "sysop", "", " SYSOP ", false},
  };
  for (const auto& c : cases) {
    CallerRecord record;
    record.name = padRight(c.name, 25);
    record.security = c.security;
    EXPECT_EQ(checkExclusions(record, c.excludeText, c.bypassList), c.excluded)
        << c.name << " / " << c.security << " / " << c.excludeText << " / " << c.bypassList;
  }
}

TEST(CallerHistoryTest, ExcludedCallTouchesNoFile) {
  const struct {
    NodeRecordSpec caller;
    const char* excludeText;
    const char* bypassList;
  } cases[] = {
      {{.name = "JOHN"}, "JOHNSON", ""},
      {{.security = "10"}, "", " 10 20 "},
      {{.securityLength = 0}, "", " 10  20 "},
  };
  for (const auto& c : cases) {
    HistoryFixture f(c.caller);
    f.run.config.excludeText = c.excludeText;
    f.run.config.bypassList = c.bypassList;
    const std::string save = saveFile({storedCall(1), storedCall(2)});
    f.writeSave(save);
    const auto names = testing::listDir(f.dir.path());
    EXPECT_TRUE(f.runSequence());
    EXPECT_TRUE(f.run.callExcluded);
    EXPECT_EQ(f.band(20), std::string(77, ' '));  // no status line
    EXPECT_EQ(f.band(23), centredBand("Output file is unchanged - call excluded."));
    EXPECT_EQ(testing::readFile(f.dir.at("SAVE.TXT")), save);
    EXPECT_EQ(testing::listDir(f.dir.path()), names);
    EXPECT_EQ(f.run.history[0], "");
  }
}

}  // namespace
}  // namespace kestrel
