// The real binary on the sample board: a few calls on different nodes, and
// every file it writes compared with the bytes a sysop expects.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;

// The files hold the frame characters as single bytes, whereas framed() below compares screen text
// with multi-byte bars. This definition has to stay above the history lines, because strings at
// namespace scope are built in the order they are defined.
const std::string kBar(1, '\xB3');
const std::string kRule79(79, '\xCD');

// The three calls the sample board logs, as their history lines.
const std::string kNode1 =
    "12/21  9:05pm     1  2400 " + kBar + " JOHN DOE                  Anytown, ST              ";
const std::string kNode2 =
    "12/21  8:47pm     2 LOCAL " + kBar + " MARY ROE                  Othertown, XX            ";
const std::string kNode4 =
    "12/21 10:14pm     4 28800 " + kBar + " O'BRIEN JACK              St. Louis, MO            ";

// `pre` opens each line and comes again after the right border, and `post` stands between the
// indent and the border. With "@07@" and "@1F@" only the frame itself takes the second colour;
// plain bulletins pass two empty strings.
std::string box(const std::string& pre, const std::string& post) {
  const std::string indent(30, ' ');
  const std::string line(20, '\xCD');
  return pre + indent + post + "\xC9" + line + "\xBB" + pre + "\r\n" +  //
         pre + indent + post + "\xBA The Kestrel's Nest \xBA" + pre + "\r\n" + pre + indent + post +
         "\xC8" + line + "\xBC" + pre + "\r\n";
}

// `count` is the limit printed in the heading, not the number of calls. The calls always come in
// with their node column; without `showNode` it is dropped from the column titles and from every
// line alike.
std::string plainBulletin(const std::string& count, bool showNode,
                          const std::vector<std::string>& calls) {
  std::string b = "\r\n" + box("", "") + " \r\n" + std::string(29, ' ') + "LOG OF LAST " + count +
                  " CALLERS\r\n \r\n Date   Time   " + (showNode ? "Node " : "") +
                  " Baud   Caller                    From\r\n" + kRule79 + "\r\n";
  for (const std::string& c : calls) b += (showNode ? c : testing::withoutNodeColumn(c)) + "\r\n";
  return b + " \r\n<EOF>\r\n";
}

std::string colourBulletin(const std::vector<std::string>& calls) {
  std::string b = "@CLS@\r\n" + box("@07@", "@1F@") + " \r\n@0E@" + std::string(29, ' ') +
                  "LOG OF LAST 20 CALLERS\r\n \r\n@0E@ Date   Time   Node " +
                  " Baud   Caller                    From\r\n@0C@" + kRule79 + "\r\n";
  for (const std::string& c : calls) {
    // Both ends are included, so the ranges below must join without gap or overlap for each column
    // to appear once.
    auto cols = [&](std::size_t first, std::size_t last) {
      return std::string(historyColumns(c, first, last));
    };
    // The colour of the time runs on through the first column of the node field, which is why the
    // next range begins at kHistoryNode.column + 1.
    b += "@0F@" + cols(1, kHistoryTime.column - 1) + "@0B@" +
         cols(kHistoryTime.column, kHistoryNode.column) + "@0F@" +
         cols(kHistoryNode.column + 1, kHistoryRate.column - 1) + "@0B@" +
         cols(kHistoryRate.column, kHistoryBar.column - 1) + "@0C@" +
         cols(kHistoryBar.column, kHistoryName.column - 1) + "@0B@" +
         cols(kHistoryName.column, std::string::npos) + "\r\n";
  }
  return b + " \r\n@0A@<EOF>\r\n";
}

// gtest builds a new fixture for each test, so each starts from its own fresh copy of the sample
// board and sees no calls logged by another.
class SampleBoardTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::copySampleBoard(dir); }

  std::string runNode(int node, const std::vector<std::string>& args = {},
                      const std::string& keys = "") {
    return runNodeOn(dir, node, args, keys);
  }

  // Static and given its board, so that one test can run the binary on two boards. The binary
  // starts in WC, with drive C: mapped to the board's root. Every run must exit with 0, and that
  // includes runs whose call is excluded.
  static std::string runNodeOn(const testing::TempDir& board, int node,
                               const std::vector<std::string>& args = {},
                               const std::string& keys = "") {
    int status = -1;
    std::string out =
        testing::runBinaryWith(board.at("WC"), args,
                               {"KESTREL_DRIVE_C=" + board.path(), "PATH=C:\\WC",
                                "WCNODEID=" + std::to_string(node), "TERM=dumb", "TZ=UTC"},
                               keys, &status);
    EXPECT_EQ(status, 0);
    return out;
  }

  // A row inside the frame: `text` after `blanks` blanks, columns 2 to 78.
  static std::string framed(int blanks, const std::string& text) {
    // The text must be plain ASCII, so that bytes equal columns. For framed(8, " Writing output
    // files:") that is 8 blanks and 22 characters, and resize() adds 47 more to reach 77.
    std::string inside = std::string(blanks, ' ') + text;
    inside.resize(77, ' ');
    return "║" + inside + "║";
  }

  // Rows count from 1, as on the screen: r - 1 line ends are skipped first. The screen must have
  // that many rows. A last row without a line end is returned up to the end of the text.
  static std::string row(const std::string& screen, int r) {
    std::size_t pos = 0;
    for (int i = 1; i < r; ++i) pos = screen.find('\n', pos) + 1;
    return screen.substr(pos, screen.find('\n', pos) - pos);
  }

  testing::TempDir dir;
};

TEST_F(SampleBoardTest, CallsOnFourNodesWriteEveryFileByteForByte) {
  std::string screen = runNode(1);
  EXPECT_NE(row(screen, 23).find("Output files are updated."), std::string::npos) << screen;
  runNode(2);
  const std::string saveAfterTwo = readFile(dir.at("WC/KESTREL.SAV"));

  screen = runNode(3);  // the sysop: excluded by name
  EXPECT_NE(row(screen, 23).find("Output files are unchanged - call excluded."), std::string::npos)
      << screen;
  screen = runNode(2);  // the same call again: already among the newest
  EXPECT_NE(row(screen, 23).find("Output files are unchanged - call excluded."), std::string::npos);
  // The copy was taken before node 3's run, so this shows that neither the sysop's call nor the
  // repeated one changed the save file.
  EXPECT_EQ(readFile(dir.at("WC/KESTREL.SAV")), saveAfterTwo);

  screen = runNode(4);
  // The last status display: the list of bulletins written and the message.
  EXPECT_EQ(row(screen, 7), framed(8, " Writing output files:")) << screen;
  EXPECT_EQ(row(screen, 9), framed(23, "# 1 C:\\WC\\BULL\\LASTCALL.BBS"));
  EXPECT_EQ(row(screen, 10), framed(23, "# 2 C:\\WC\\BULL\\LASTCALL.CLR"));
  EXPECT_EQ(row(screen, 11), framed(23, "# 3 C:\\WC\\BULL\\LAST10.BBS"));
  EXPECT_EQ(row(screen, 23), framed(26, "Output files are updated."));

  // Order follows the runs and not the clock: node 2's 8:47pm call stands above node 1's 9:05pm
  // one because it was logged later. Node 3 is missing as it was excluded.
  const std::vector<std::string> calls = {kNode4, kNode2, kNode1};
  // Three calls are below every limit, so 300, 20 and 10 show up only in the headings here.
  EXPECT_EQ(readFile(dir.at("WC/KESTREL.SAV")), plainBulletin("300", true, calls));
  EXPECT_EQ(readFile(dir.at("WC/BULL/LASTCALL.BBS")), plainBulletin("20", true, calls));
  EXPECT_EQ(readFile(dir.at("WC/BULL/LASTCALL.CLR")), colourBulletin(calls));
  EXPECT_EQ(readFile(dir.at("WC/BULL/LAST10.BBS")), plainBulletin("10", false, calls));
  // The lock file lies in the root of the drive, while temporary files are looked for beside the
  // bulletins.
  for (const std::string& name : testing::listDir(dir.path())) EXPECT_NE(name, "KESTREL.PUK");
  for (const std::string& name : testing::listDir(dir.at("WC/BULL")))
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Unattended, a run on the sample board waits for nothing: the same screen,
// the same files, in a fraction of the time. A lock held by another node is
// still waited for, and a key on standard input does not cancel the wait.
TEST_F(SampleBoardTest, AnUnattendedRunWritesTheSameAndWaitsOnlyForTheLock) {
  // The attended run needs a board of its own: a second run for node 1 on the same board would
  // find its call already recorded and write nothing.
  testing::TempDir attendedBoard;
  testing::copySampleBoard(attendedBoard);
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  auto start = Clock::now();
  const std::string attended = runNodeOn(attendedBoard, 1);
  const double attendedSeconds = seconds(start);
  start = Clock::now();
  const std::string unattended = runNode(1, {"--unattended"});
  const double unattendedSeconds = seconds(start);
  EXPECT_EQ(unattended, attended);
  for (const char* file :
       {"WC/KESTREL.SAV", "WC/BULL/LASTCALL.BBS", "WC/BULL/LASTCALL.CLR", "WC/BULL/LAST10.BBS"})
    EXPECT_EQ(readFile(dir.at(file)), readFile(attendedBoard.at(file))) << file;
  EXPECT_GE(attendedSeconds, 2.5);  // 1 second after the status line, 2 before the end
  EXPECT_LT(unattendedSeconds, 1.0) << unattendedSeconds;

  // The lock has to exist before the run starts, or the run could pass without meeting it.
  testing::writeFile(dir.at("KESTREL.PUK"), "");
  // The main thread is blocked in runNode() while the lock is held, so another thread must remove
  // it. It uses `dir` by reference and is joined before the test ends.
  std::thread otherNode([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::remove(dir.at("KESTREL.PUK").c_str());
  });
  start = Clock::now();
  // Node 2's call is not yet on this board, so the run has something to write once the lock is
  // gone. The blank is the key that must not end the wait.
  const std::string waited = runNode(2, {"--unattended"}, " ");
  const double waitedSeconds = seconds(start);
  otherNode.join();
  EXPECT_NE(row(waited, 23).find("Output files are updated."), std::string::npos) << waited;
  EXPECT_GE(waitedSeconds, 0.7);
  // Leaves one second after the removal at 0.7 for the run to notice it and finish.
  EXPECT_LT(waitedSeconds, 1.7);
}

}  // namespace
}  // namespace kestrel
