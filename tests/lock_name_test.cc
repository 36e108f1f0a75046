// Something other than a lock file at the lock's name: the real binary ends
// at once with a report that names the cause, never with the code of a
// missing KESTREL.CFG, and leaves the entry as it found it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "node_processes.h"

namespace kestrel {
namespace {

using testing::TempDir;

TEST(LockNameTest, ADirectoryOrADanglingLinkAtTheLockNameIsReportedForWhatItIs) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* traceback;
  };
  const Case cases[] = {
      {"directory", [](const std::string& p) { mkdir(p.c_str(), 0755); }, " ++ TRACEBACK: 75"},
      {"FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, " ++ TRACEBACK: 75"},
      {"dangling link", [](const std::string& p) { symlink("GONE.PUK", p.c_str()); },
       " ++ TRACEBACK: 58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir board;
    testing::writeBoard(board, 1);
    c.make(board.at("KESTREL.PUK"));
    int status = -1;
    const auto started = std::chrono::steady_clock::now();
    // A key ends the 15 seconds of the report.
    const std::string screen =
        testing::runBinary(board.path(), {"WCNODEID=1", "PATH=C:\\DOS"}, "x", &status);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(status, 5);
    EXPECT_NE(screen.find(c.traceback), std::string::npos) << screen;
    EXPECT_EQ(screen.find("ECode error"), std::string::npos) << screen;
    EXPECT_NE(testing::readFile(board.at("KESTREL.ERR")).find(std::string(c.traceback) + "\r\n"),
              std::string::npos);
    struct stat st;
    EXPECT_EQ(lstat(board.at("KESTREL.PUK").c_str(), &st), 0) << "the entry was removed";
    EXPECT_EQ(testing::readFile(board.at("WC/CALLERS.TXT")), "") << "written without the lock";
  }
}

}  // namespace
}  // namespace kestrel
