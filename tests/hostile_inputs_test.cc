// The real program when an input is not a regular file, or is very large:
// it never waits in open() and never holds more than a little of a file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Keys that end every pause, the failure report's 15 seconds included.
constexpr const char* kKeys = "xxxxxxxxxxxxxxxx";

struct Outcome {
  std::string output;
  int status = -1;
  std::chrono::milliseconds took{};
  long peakKiB = 0;
};

Outcome runOn(const TempDir& board, const std::vector<std::string>& env) {
  Outcome o;
  rusage usage{};
  const auto started = std::chrono::steady_clock::now();
  o.output = testing::runBinary(
      board.path(), env, kKeys, &o.status, [] { alarm(30); }, &usage);
  o.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 started);
  o.peakKiB = usage.ru_maxrss;
  return o;
}

TEST(HostileInputsTest, AFifoInAnyInputsPlaceIsRefusedAsADirectoryIs) {
  struct Case {
    const char* input;  // the name, relative to drive C: and the current directory
    const char* nodeVariable;
    std::function<void(const TempDir&)> extra;
  } cases[] = {
      {"KESTREL.CFG", "WCNODEID=1", {}},
      {"WC/NODEINFO.DAT", "WCNODEID=1", {}},
      {"WC/CALLERS.TXT", "WCNODEID=1", {}},
      {"DOOR.SYS", "WCNODE=", {}},
      // A DOOR.SYS too short for a node number is a failure that is logged.
      {"KESTREL.ERR", "WCNODE=",
       [](const TempDir& b) { testing::writeFile(b.at("DOOR.SYS"), "COM1:\r\n2400\r\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir withFifo, withDirectory;
    for (const TempDir* board : {&withFifo, &withDirectory}) {
      testing::writeBoard(*board, 1);
      if (c.extra) c.extra(*board);
      unlink(board->at(c.input).c_str());
    }
    ASSERT_EQ(mkfifo(withFifo.at(c.input).c_str(), 0644), 0);
    ASSERT_EQ(mkdir(withDirectory.at(c.input).c_str(), 0755), 0);

    const Outcome fifo = runOn(withFifo, {c.nodeVariable, "PATH=C:\\DOS"});
    const Outcome directory = runOn(withDirectory, {c.nodeVariable, "PATH=C:\\DOS"});
    EXPECT_LT(fifo.took, 5s) << "waited on the FIFO";
    EXPECT_EQ(fifo.status, directory.status);
    EXPECT_EQ(fifo.output, directory.output);
    EXPECT_EQ(fifo.output.find("Output file"), std::string::npos) << fifo.output;
    // The failed run gave its lock back: another node is not kept waiting.
    EXPECT_FALSE(testing::fileExists(withFifo.at("KESTREL.PUK")));
    const Outcome next = runOn(withFifo, {"WCNODEID=2", "PATH=C:\\DOS"});
    EXPECT_LT(next.took, 5s) << "the next node waited";
    EXPECT_NE(next.status, 2) << next.output;
  }
}

TEST(HostileInputsTest, PeakMemoryStaysSmallWhateverTheSizeOfTheInputs) {
  constexpr off_t k100MB = 100 * 1000 * 1000;
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setUp;
    const char* ending;  // on the final screen
  } cases[] = {
      {"/dev/zero as the save file",
       [](const TempDir& b) {
         testing::writeFile(b.at("KESTREL.CFG"),
                            "BBSNAME=Kestrel Test Board\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
                            "SAVEFILE=D:\\ZERO\r\n");
       },
       " ++ TRACEBACK: 75"},
      {"a configuration file of one 100 MB line",
       [=](const TempDir& b) {
         testing::writeFile(b.at("KESTREL.CFG"),
                            "BBSNAME=Kestrel Test Board\r\nNODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
                            "SAVEFILE=C:\\WC\\CALLERS.TXT\r\nEXCLUDE=");
         ASSERT_EQ(truncate(b.at("KESTREL.CFG").c_str(), k100MB), 0);
       },
       "Output file is updated."},
      {"a save file of 100 MB without a line end",
       [=](const TempDir& b) {
         testing::writeFile(b.at("WC/CALLERS.TXT"), "");
         ASSERT_EQ(truncate(b.at("WC/CALLERS.TXT").c_str(), k100MB), 0);
       },
       "Output file is updated."},
  };
  const std::vector<std::string> env = {"WCNODEID=1", "PATH=C:\\DOS", "KESTREL_DRIVE_D=/dev"};
  TempDir ordinary;
  testing::writeBoard(ordinary, 1);
  const long floorKiB = runOn(ordinary, env).peakKiB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir board;
    testing::writeBoard(board, 1);
    c.setUp(board);
    const Outcome o = runOn(board, env);
    EXPECT_NE(o.output.find(c.ending), std::string::npos) << o.output;
    EXPECT_LT(o.took, 10s);  // 100 MB read past, under a sanitizer too
    // What the input's size adds to an ordinary run, in any build; the
    // sanitizers' own memory keeps their builds above the absolute bound.
    EXPECT_LT(o.peakKiB - floorKiB, 4 * 1024) << "peak resident memory in KiB";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(o.peakKiB, 16 * 1024) << "peak resident memory in KiB";
#endif
    std::printf("%s: peak %ld KiB (an ordinary run %ld KiB), %lld ms\n", c.what, o.peakKiB,
                floorKiB, static_cast<long long>(o.took.count()));
  }
}

}  // namespace
}  // namespace kestrel
