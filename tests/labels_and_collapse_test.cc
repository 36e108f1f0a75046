// Two things sysops ask of a last-callers list, against the real binary: a
// label in place of a made-up rate (TRANSLATE=38400,TELNT), and a caller's
// repeated calls shown once (/COLLAPSE=minutes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callers/history_line.h"
#include "node_processes.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr const char* kBoard =
    "BBSNAME=The Label Board\r\n"
    "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
    "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n";

// Day 46022 after 1 January 1900 is 2 January 2026.
constexpr std::uint16_t kJanuary2 = 46022;

// Runs the real binary in the board's WC directory and returns its output. KESTREL_DRIVE_C maps C:
// to the temporary directory, so the C:\WC paths in the configuration and board.at("WC/...") name
// the same files. Given arguments replace --unattended rather than add to it.
std::string runBoard(const TempDir& board, int node, const std::vector<std::string>& args = {}) {
  int status = -1;
  const std::string out = testing::runBinaryWith(
      board.at("WC"), args.empty() ? std::vector<std::string>{"--unattended"} : args,
      {"KESTREL_DRIVE_C=" + board.path(), "PATH=C:\\WC", "WCNODEID=" + std::to_string(node),
       "TERM=dumb", "TZ=UTC"},
      "", &status);
  return out;
}

// The first call line of the save file.
std::string firstCall(const TempDir& board) {
  const std::string save = readFile(board.at("WC/KESTREL.SAV"));
  std::size_t at = 0;
  // Each pass steps over one line and its CRLF, so `at` ends on the first line after the header.
  // The file must hold the whole header and at least one call.
  for (int line = 0; line < kSaveFileHeaderLines; ++line) at = save.find("\r\n", at) + 2;
  return save.substr(at, save.find("\r\n", at) - at);
}

// Each case is a full run: write the configuration and one call, let the binary log it, then read
// the rate field back from the save file. That covers both the parsing of TRANSLATE= and the
// layout of the stored line.
TEST(LabelsTest, TranslateLinesGiveTheRateTextOfTheirTable) {
  struct Case {
    std::vector<std::string> lines;
    // Sixteen bits are enough for the highest rate used, 57600. At 0 the line reads LOCAL, even
    // when TRANSLATE=0,TELNT names that very rate.
    std::uint16_t baud;
    std::string rate;  // columns 21 to 25 of the history line
  } cases[] = {
      {{"TRANSLATE=38400,TELNT"}, 38400, "TELNT"},
      {{"TRANSLATE=57600,RLOGN"}, 57600, "RLOGN"},
      {{"translate=57600,Rlogn"}, 57600, "Rlogn"},   // in the letter case written
      {{"TRANSLATE=38400,ISDN"}, 38400, " ISDN"},    // a shorter label right-aligned
      {{"TRANSLATE=38400,TEL "}, 38400, "  TEL"},    // four characters, the blank one of them
      {{"TRANSLATE=38400,TELNET"}, 38400, "38400"},  // too long: refused, never cut
      {{"TRANSLATE=38400,TEL"}, 38400, "38400"},     // three characters: ignored
      {{"TRANSLATE=38400,28800"}, 38400, "28800"},
      {{"TRANSLATE=38400,115200"}, 38400, "15200"},  // a number keeps its last five
      {{"TRANSLATE=38400,0000"}, 38400, "38400"},    // a shown 0 makes no pair
      {{"TRANSLATE=38400,TELNT", "TRANSLATE=38400,28800"}, 38400, "TELNT"},  // the first counts
      {{"TRANSLATE=38400,28800", "TRANSLATE=57600,TELNT"}, 57600, "TELNT"},
      {{"TRANSLATE=38400,28800", "TRANSLATE=57600,TELNT"}, 38400, "28800"},
      {{"TRANSLATE=0,TELNT"}, 0, "LOCAL"},
      {{"TRANSLATE=2400,TELNT"}, 0, "LOCAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0] + " at " + std::to_string(c.baud));
    // A fresh board for each case, so no save file or configuration of an earlier case can affect
    // the line read back.
    TempDir board;
    std::string cfg = kBoard;
    for (const std::string& line : c.lines) cfg += line + "\r\n";
    writeFile(board.at("WC/KESTREL.CFG"), cfg);
    testing::NodeRecordSpec call;
    call.baud = c.baud;
    writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({call}));
    runBoard(board, 1);
    // The last column is inclusive while end() is one past the field, hence the - 1: columns 21 to
    // 25.
    EXPECT_EQ(historyColumns(firstCall(board), kHistoryRate.column, kHistoryRate.end() - 1),
              c.rate);
  }
}

TEST(LabelsTest, CheckNamesLabelsAndRefusesALongOne) {
  TempDir board;
  writeFile(board.at("WC/KESTREL.CFG"), std::string(kBoard) +
                                            "TRANSLATE=38400,TELNT\r\n"
                                            "TRANSLATE=57600,TELNET\r\n"
                                            "WRITE=C:\\WC\\ONCE.BBS /COLLAPSE=45\r\n");
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({testing::NodeRecordSpec{}}));
  const std::string report = runBoard(board, 1, {"--check"});
  EXPECT_NE(report.find("38400 is shown as the label TELNT"), std::string::npos) << report;
  EXPECT_NE(report.find("line 5: refused: a label shows at most 5 characters, and it is never cut"),
            std::string::npos)
      << report;
  // The first five characters of TELNET are only offered as a correction. A run with the refused
  // line still shows the plain rate, as the 38400,TELNET case above expects.
  EXPECT_NE(report.find("fix: TRANSLATE=57600,TELNE"), std::string::npos);
  EXPECT_NE(report.find("a caller's calls less than 45 minutes apart shown once"),
            std::string::npos);
}

TEST(LabelsTest, ShowSaysWhatAPageADocumentAndTheLogAre) {
  TempDir board;
  writeFile(board.at("WC/KESTREL.CFG"), std::string(kBoard) +
                                            "CALLLOG=C:\\WC\\CALLS.LOG\r\n"
                                            "WRITE=C:\\WC\\LAST.HTM /HTML\r\n"
                                            "WRITE=C:\\WC\\LAST.JSN /JSON\r\n"
                                            "WRITE=C:\\WC\\ONCE.BBS /COLLAPSE=30\r\n");
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({testing::NodeRecordSpec{}}));
  // An ordinary run comes first because it writes the files that --show is then asked about.
  runBoard(board, 1);
  struct Case {
    const char* name;
    const char* says;
  } cases[] = {
      {"C:\\WC\\LAST.HTM", "a web page of the last callers (/HTML), not a bulletin"},
      {"C:\\WC\\LAST.JSN", "a JSON document of the last callers (/JSON), not a bulletin"},
      {"C:\\WC\\CALLS.LOG", "the call log (CALLLOG=), one JSON line per call"},
      {"C:\\WC\\ONCE.BBS", "LOG OF LAST 300 CALLERS"},
  };
  for (const Case& c : cases) {
    const std::string out = runBoard(board, 1, {"--show", c.name});
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
  }
}

// A stored history line.
std::string stored(const std::string& date, const std::string& time, int node,
                   const std::string& name) {
  // The rate is already five characters wide, and name and location are padded to their full
  // fields, so the result can be compared byte for byte with a line the binary writes.
  return composeHistoryLine({date, time, node, " 2400", padRight(name, kHistoryName.width),
                             padRight("Anytown, ST", kHistoryLocation.width)});
}

// Builds the whole expected bulletin. `count` only goes into the heading and does not limit
// `calls`, so the caller passes exactly the lines that should appear.
std::string bulletinOf(const std::vector<std::string>& calls, int count) {
  std::string b = "\r\n";
  const std::string indent(31, ' ');
  // 17 is the 15 characters of "The Label Board" plus a blank on each side; it has to change with
  // BBSNAME in kBoard.
  const std::string rule(17, '\xCD');
  // The heading keeps its indent of 29 whether the count is 300 or 2; it is not centred again for
  // a shorter number.
  b += indent + "\xC9" + rule + "\xBB\r\n" + indent + "\xBA The Label Board \xBA\r\n" + indent +
       "\xC8" + rule + "\xBC\r\n \r\n" + std::string(29, ' ') + "LOG OF LAST " +
       std::to_string(count) + " CALLERS\r\n \r\n Date   Time   Node " +
       " Baud   Caller                    From\r\n" + std::string(79, '\xCD') + "\r\n";
  for (const std::string& c : calls) b += c + "\r\n";
  return b + " \r\n<EOF>\r\n";
}

TEST(CollapseRunTest, HistoriesAndWindowsGiveTheirBulletinsBytes) {
  // The line the run itself should add. The test sets only the day and time of that call, so name,
  // place, rate and node here must agree with the defaults of NodeRecordSpec.
  const std::string newest = stored("01/02", "12:10am", 1, "JOHN DOE");
  // Gaps are measured between neighbouring calls of one caller, and must be below the window. From
  // 11:50pm to 12:10am is 20 minutes: hidden at 30, shown at 20. In the year's end case 11:45pm is
  // 20 minutes before 12:05am and is hidden, while 11:00pm is 45 minutes before 11:45pm and is
  // shown.
  struct Case {
    const char* what;
    std::vector<std::string> history;  // the stored calls, newest first
    // With a count of 2, the hidden 12:05am call takes up no place: MARY ROE is still listed and
    // ANN LEE is the one left out.
    int minutes, count;
    std::vector<std::string> shown;  // after the new call, JOHN DOE at 01/02 12:10am on node 1
  } cases[] = {
      {"across midnight, on another node",
       {stored("01/01", "11:50pm", 3, "JOHN DOE"), stored("01/01", "11:30pm", 2, "MARY ROE")},
       30,
       300,
       {newest, stored("01/01", "11:30pm", 2, "MARY ROE")}},
      {"a window too short for the gap",
       {stored("01/01", "11:50pm", 3, "JOHN DOE")},
       20,
       300,
       {newest, stored("01/01", "11:50pm", 3, "JOHN DOE")}},
      {"a run of calls across a year's end keeps its newest; a day later is a new run",
       {stored("01/01", "12:05am", 2, "JOHN DOE"), stored("12/31", "11:45pm", 1, "JOHN DOE"),
        stored("12/31", "11:00pm", 1, "JOHN DOE")},
       30,
       300,
       {newest, stored("01/01", "12:05am", 2, "JOHN DOE"),
        stored("12/31", "11:00pm", 1, "JOHN DOE")}},
      {"a day apart is no repeat",
       {stored("01/01", "12:10am", 1, "JOHN DOE")},
       60,
       300,
       {newest, stored("01/01", "12:10am", 1, "JOHN DOE")}},
      {"/COUNT= counts the entries shown",
       {stored("01/02", "12:05am", 1, "JOHN DOE"), stored("01/01", "10:00pm", 4, "MARY ROE"),
        stored("01/01", "09:00pm", 4, "ANN LEE")},
       30,
       2,
       {newest, stored("01/01", "10:00pm", 4, "MARY ROE")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir board;
    // /SHOWNODE keeps the node column, so the bulletin's rows can be compared with the stored
    // lines unchanged.
    writeFile(board.at("WC/KESTREL.CFG"),
              std::string(kBoard) + "WRITE=C:\\WC\\ONCE.BBS /SHOWNODE /COLLAPSE=" +
                  std::to_string(c.minutes) + " /COUNT=" + std::to_string(c.count) + "\r\n");
    std::string save = "\r\n";
    // Starts at 1 because the empty line above is already the first header line. One line too many
    // or too few would shift where the calls begin.
    for (int i = 1; i < kSaveFileHeaderLines; ++i) save += " header\r\n";
    for (const std::string& line : c.history) save += line + "\r\n";
    writeFile(board.at("WC/KESTREL.SAV"), save + " \r\n<EOF>\r\n");
    testing::NodeRecordSpec call;
    call.dayCount = kJanuary2;
    // Ten minutes past midnight, the 12:10am of `newest`.
    call.seconds = 10 * 60;
    writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({call}));
    runBoard(board, 1);
    // Compares the whole file, so a change in spacing, line ends or the closing <EOF> fails as
    // well as a wrong choice of calls.
    EXPECT_EQ(readFile(board.at("WC/ONCE.BBS")), bulletinOf(c.shown, c.count));
    // The save file keeps every call.
    EXPECT_EQ(testing::occurrences(readFile(board.at("WC/KESTREL.SAV")), "\xB3 "),
              static_cast<int>(c.history.size()) + 1);
  }
}

}  // namespace
}  // namespace kestrel
