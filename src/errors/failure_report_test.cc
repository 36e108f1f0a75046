#include "errors/failure_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "config/load_config.h"
#include "console/console.h"
#include "host/run_failure.h"
#include "run/exits.h"
#include "run/startup.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::endsRun;
using testing::fileExists;
using testing::readFile;
using testing::TempDir;
using testing::TestRun;
using testing::writeFile;

const std::string kRule = "-----------------------";
const std::string kWriteDown = ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<";
const std::string kTerminate = " Program will terminate in 15 seconds - or strike any key ";

using testing::centred;

std::string band(const TestRun& t, int row) {
  return testing::band(t.run->screen, row);
}

std::string entry(const std::string& when, const std::string& traceback, const std::string& eCode) {
  std::string e =
      "\r\n" + kRule + "\r\nError occurred at: " + when + "\r\n ++ TRACEBACK:" + traceback + "\r\n";
  if (!eCode.empty()) e += " ++ ECode: " + eCode + "\r\n";
  return e + kRule + "\r\n";
}

// A run that has drawn its frame and selected the status colours, as the
// phases do before they write.
void startedWithStatusColours(TestRun& t) {
  t.host.setEnv("WCNODEID", "3");
  startUp(*t.run);
  t.run->console.setColour(15, 0);
}

// Every kind of report in one table: the ordinary report with its log
// entry, the plain-language notices, and a log that cannot be written.
TEST(RunTimeFailureHandlerTest, ReportsEachFailureOnTheScreenAndInTheLog) {
  const std::string when = "21:05:03 on 03-07-2026";
  const std::string plainNotice = "Program will terminate in 15 seconds - or strike any key";
  enum class Log { Entry, None, Unwritable };
  struct Case {
    std::string label;
    int number;
    int eCode;
    long keyAtMs;        // -1: no key
    std::string notice;  // row 22: the plain-language message, or the write-down line
    Log log;
    std::string entry;  // the log's bytes for Log::Entry
    std::int64_t slept;
    bool logIsDirectory = false;
    int createFault = 0;
  };
  const std::vector<Case> cases = {
      {"failure 53, no result code", 53, 0, -1, kWriteDown, Log::Entry, entry(when, " 53", ""),
       15000},
      {"failure 53 with a result code", 53, 261, -1, kWriteDown, Log::Entry,
       entry(when, " 53", " 261"), 15000},
      {"a key ends the wait", 61, 0, 4000, kWriteDown, Log::Entry, entry(when, " 61", ""), 4000},
      {"above 72 is an ordinary failure", 75, 0, -1, kWriteDown, Log::Entry, entry(when, " 75", ""),
       15000},
      {"70: access refused", 70, 277, -1, "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY",
       Log::None, "", 15000},
      {"71: drive not ready", 71, 277, -1, "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER",
       Log::None, "", 15000},
      {"72: media error", 72, 277, -1, "FAULTY FLOPPY DISK - PLEASE USE ANOTHER", Log::None, "",
       15000},
      {"log on a full disk", 57, 0, -1, kWriteDown, Log::Unwritable, "", 15000, false, ENOSPC},
      {"log on a read-only disk", 57, 0, -1, kWriteDown, Log::Unwritable, "", 15000, false, EROFS},
      {"log is a directory", 57, 0, -1, kWriteDown, Log::Unwritable, "", 15000, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    if (c.logIsDirectory) writeFile(dir.at("KESTREL.ERR/x"), "");
    TestRun t(dir.path());
    startedWithStatusColours(t);
    t.host.setLocalTime(2026, 3, 7, 21, 5, 3);
    t.run->services.noted(c.eCode);
    if (c.keyAtMs >= 0) t.host.addKey("x", c.keyAtMs);
    if (c.createFault) t.host.failNext(FileOp::Create, c.createFault, 1000);
    ASSERT_TRUE(endsRun([&] { RunTimeFailureHandler(*t.run, c.number); }));

    const bool plain = c.number >= 70 && c.number <= 72;
    EXPECT_EQ(band(t, 20), "");
    EXPECT_EQ(band(t, 22), centred(c.notice));
    EXPECT_EQ(t.run->screen.cell(22, 40).fg, 14);  // the colours in use (15 on 0, mapped)
    if (plain) {
      EXPECT_EQ(band(t, 21), "");
      EXPECT_EQ(band(t, 23), centred(plainNotice));
      const int first = 40 - static_cast<int>(plainNotice.size()) / 2;
      for (int col : {first, first + 20}) {
        const Cell cell = t.run->screen.cell(23, col);
        EXPECT_EQ(cell.fg, 7);  // 7 on 0 as it stands, not mapped
        EXPECT_EQ(cell.bg, 0);
      }
    } else {
      const std::string traceback = " ++ TRACEBACK:" + std::to_string(c.number).insert(0, " ");
      EXPECT_EQ(band(t, 21), std::string(30, ' ') + traceback);  // from column 32
      EXPECT_EQ(t.run->screen.rowBytes(23).substr(10, kTerminate.size()), kTerminate);
      for (int row : {21, 22, 23}) {
        const Cell cell = t.run->screen.cell(row, 40);
        EXPECT_EQ(cell.fg, 14);
        EXPECT_EQ(cell.bg, 1);
      }
    }
    switch (c.log) {
      case Log::Entry:
        EXPECT_EQ(readFile(dir.at("KESTREL.ERR")), c.entry);
        break;
      case Log::None:
      case Log::Unwritable:
        EXPECT_EQ(fileExists(dir.at("KESTREL.ERR")), c.logIsDirectory);
        break;
    }
    EXPECT_EQ(t.host.sleptMs(), c.slept);
  }
}

TEST(RunTimeFailureHandlerTest, LogKeepsEveryEntryOlderFirst) {
  TempDir dir;
  writeFile(dir.at("KESTREL.ERR"), "kept as it was\r\n");
  {
    TestRun t(dir.path());
    t.host.setLocalTime(2026, 12, 31, 23, 59, 58);
    ASSERT_TRUE(endsRun([&] { RunTimeFailureHandler(*t.run, 53); }));
  }
  {
    TestRun t(dir.path());
    t.host.setLocalTime(2027, 1, 1, 0, 0, 7);
    t.run->services.noted(258);
    ASSERT_TRUE(endsRun([&] { RunTimeFailureHandler(*t.run, 62); }));
  }
  EXPECT_EQ(readFile(dir.at("KESTREL.ERR")), "kept as it was\r\n" +
                                                 entry("23:59:58 on 12-31-2026", " 53", "") +
                                                 entry("00:00:07 on 01-01-2027", " 62", " 258"));
}

// A whole run whose drop file ends too soon: the failure comes in start-up,
// under the run-time handler.
TEST(RunTimeFailureHandlerTest, WholeRunReportsAFailureInProcessAndThroughTheBinary) {
  TempDir dir;
  writeFile(dir.at("DOOR.SYS"), "COM1:\r\n2400\r\n");
  TestRun t(dir.path());
  t.host.unsetEnv("WCNODEID");
  t.host.addKey(" ", 2500);
  t.start();
  EXPECT_EQ(band(t, 21), std::string(30, ' ') + " ++ TRACEBACK: 62");
  EXPECT_EQ(t.host.sleptMs(), 2500);
  EXPECT_EQ(readFile(dir.at("KESTREL.ERR")), entry("12:00:00 on 01-01-2026", " 62", ""));
  EXPECT_EQ(t.run->screen.row(), 24);
  EXPECT_EQ(t.run->screen.col(), 1);

  TempDir real;
  writeFile(real.at("DOOR.SYS"), "COM1:\r\n2400\r\n");
  int status = -1;
  const std::string out = testing::runBinary(real.path(), {"TERM=dumb"}, " ", &status);
  EXPECT_EQ(status, 5);  // a run-time failure
  EXPECT_NE(out.find(" ++ TRACEBACK: 62"), std::string::npos) << out;
  EXPECT_NE(out.find(kWriteDown), std::string::npos) << out;
  EXPECT_NE(out.find(kTerminate), std::string::npos) << out;
  const std::regex logged(
      "\r\n-{23}\r\nError occurred at: [0-2][0-9]:[0-5][0-9]:[0-5][0-9] on "
      "[01][0-9]-[0-3][0-9]-[0-9]{4}\r\n \\+\\+ TRACEBACK: 62\r\n-{23}\r\n");
  EXPECT_TRUE(std::regex_match(readFile(real.at("KESTREL.ERR")), logged))
      << readFile(real.at("KESTREL.ERR"));
}

TEST(ConfigurationFailureHandlerTest, AnyFailureWhileReadingIsABadFormat) {
  struct Case {
    std::string label;
    bool configIsDirectory;
    std::optional<FileOp> op;
    int err;
  };
  const std::vector<Case> cases = {
      {"the file is a directory", true, std::nullopt, 0},
      {"a read fails", false, FileOp::Read, EIO},
      {"the open is refused", false, FileOp::Open, EACCES},
      {"the drive is not ready", false, FileOp::Open, ENOMEDIUM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    writeFile(dir.at("WC/NODEINFO.DAT"), "");
    writeFile(
        dir.at(c.configIsDirectory ? "KESTREL.CFG/x" : "KESTREL.CFG"),
        "BBSNAME=The Roost\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\nSAVEFILE=C:\\WC\\SAVE.TXT\r\n");
    TestRun t(dir.path());
    t.host.setEnv("WCNODEID", "1");
    if (c.op) t.host.failNext(c.op, c.err, 1);
    t.start();
    EXPECT_EQ(band(t, 12),
              "    ERROR!  Configuration file: KESTREL.CFG bad format. See documentation.");
    EXPECT_EQ(band(t, 21), "");
    EXPECT_EQ(band(t, 22), "");
    EXPECT_FALSE(fileExists(dir.at("KESTREL.ERR")));
    EXPECT_EQ(t.host.sleptMs(), 0);
  }
}

TEST(ServiceFailureExitTest, TheHundredAndFirstFailureInARowEndsTheRun) {
  TempDir dir;
  TestRun t(dir.path());
  startedWithStatusColours(t);
  for (int i = 1; i <= 100; ++i)
    ASSERT_FALSE(endsRun(*t.run, [&] { t.run->services.failed(259); })) << i;
  ASSERT_TRUE(endsRun(*t.run, [&] { t.run->services.failed(259); }));
  EXPECT_EQ(band(t, 21), "");
  EXPECT_EQ(band(t, 22), centred("ECode error: 259, Element: 0"));
  EXPECT_EQ(band(t, 23), "");
  EXPECT_EQ(t.host.sleptMs(), 0);
  EXPECT_FALSE(fileExists(dir.at("KESTREL.ERR")));
}

// The configuration search along PATH, each search made to fail by a fault
// on the lookups. A failing search makes two of them (the current
// directory, then C:\WC); the first look in the current directory, before
// the searches, makes one more.
TEST(ServiceFailureExitTest, SearchesGoOnAfterAHundredFailuresAndEndAfterOneMore) {
  for (const int failedSearches : {100, 101}) {
    SCOPED_TRACE(failedSearches);
    TempDir dir;
    writeFile(dir.at("WC/NODEINFO.DAT"), "");
    writeFile(dir.at("WC/SAVE.TXT"), "");
    writeFile(
        dir.at("WC/KESTREL.CFG"),
        "BBSNAME=The Roost\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\nSAVEFILE=C:\\WC\\SAVE.TXT\r\n");
    TestRun t(dir.path());
    t.host.setEnv("PATH", "C:\\WC");
    t.host.failNext(FileOp::Stat, EIO, 1 + 2 * failedSearches);
    const bool ended = endsRun(*t.run, [&] { configurationPhase(*t.run); });
    EXPECT_EQ(ended, failedSearches > 100);
    if (ended) {
      EXPECT_EQ(band(t, 22), centred("ECode error: 258, Element: 0"));
      EXPECT_EQ(t.host.sleptMs(), 0);
    } else {
      EXPECT_EQ(t.run->services.failuresInARow(), 0);
      EXPECT_EQ(t.run->config.bbsName, "The Roost");
    }
  }
}

}  // namespace
}  // namespace kestrel
