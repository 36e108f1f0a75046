// The real program under the limits a host can set on a process.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;

// A save file of 299 stored calls, about 24 KB.
std::string fullSaveFile() {
  std::string save = "\r\n\r\n\r\n\r\n \r\nLOG\r\n \r\nHEADER\r\n" + std::string(79, '0') + "\r\n";
  for (int i = 0; i < 299; ++i) {
    char date[16], time[16];
    std::snprintf(date, sizeof date, "11/%02d", 1 + i % 28);
    std::snprintf(time, sizeof time, "%2d:%02dpm", 1 + i % 11, i % 60);
    const std::string name = padRight("CALLER NUMBER " + std::to_string(i), kHistoryName.width);
    const std::string from = padRight("Sometown, ST", kHistoryLocation.width);
    save += composeHistoryLine({date, time, 1 + i % 8, " 2400", name, from}) + "\r\n";
  }
  return save + " \r\n<EOF>\r\n";
}

TEST(ProcessLimitsTest, AFileSizeLimitIsADiskFullFailureAndKeepsTheOldBytes) {
  TempDir board;
  testing::writeBoard(board, 1);
  const std::string savePath = board.at("WC/CALLERS.TXT");
  const std::string old = fullSaveFile();
  testing::writeFile(savePath, old);

  int status = -1;
  const std::string out = testing::runBinary(board.path(), {"WCNODEID=1"}, "xxxxxxxx", &status, [] {
    // Room for the screen on standard output and the log entry, not
    // for the new save file.
    const rlimit limit{12 * 1024, 12 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(status, 5) << "not the failure report's ending (128 + 25: killed by SIGXFSZ)";
  EXPECT_NE(out.find(" ++ TRACEBACK: 61"), std::string::npos) << out;
  EXPECT_EQ(readFile(savePath), old);
  EXPECT_NE(readFile(board.at("KESTREL.ERR")).find(" ++ TRACEBACK: 61\r\n"), std::string::npos);
  EXPECT_EQ(testing::temporaryFilesIn(board.at("WC")), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrel
