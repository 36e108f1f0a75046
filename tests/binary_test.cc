// The real program, run as a board runs it, with its output in a pipe.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <functional>

#include "node_processes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::writeBoard;
using testing::writeFile;

std::string repeated(const std::string& glyph, int times) {
  return testing::repeatedText(glyph, times);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

TEST(BinaryTest, WithoutATerminalTheLastScreenIsPrintedAsTwentyFiveRows) {
  TempDir dir;
  int status = -1;
  const std::string out = testing::runBinary(dir.path(), {"WCNODEID=3"}, "", &status);
  EXPECT_EQ(status, 4);  // no KESTREL.CFG anywhere: the search's service failure
  const std::vector<std::string> rows = linesOf(out);
  ASSERT_EQ(rows.size(), 25u) << out;
  EXPECT_EQ(rows[0], "╔" + repeated("═", 77) + "╗");
  // 54 characters centred: columns 13 to 66.
  EXPECT_EQ(rows[1], "║" + std::string(11, ' ') +
                         " KESTREL, version 1.13 for Wildcat 3.x BBS data files " +
                         std::string(12, ' ') + "║");
  EXPECT_EQ(rows[24], "╚" + repeated("═", 77) + "╝");
  for (int row = 6; row <= 24; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rows[row - 1].substr(0, 3), "║");
    EXPECT_EQ(rows[row - 1].substr(rows[row - 1].size() - 3), "║");
  }
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // no terminal sequences in a pipe
}

// Runs the binary with one argument; returns its output and exit status.
std::string runWith(const std::string& dir, const char* argument, int* status) {
  const std::string command =
      "cd '" + dir + "' && '" KESTREL_BINARY "' " + argument + " </dev/null 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

TEST(BinaryTest, HelpAndVersionExitWithoutDrawingTheScreen) {
  TempDir dir;
  int status = -1;
  const std::string help = runWith(dir.path(), "--help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(help.rfind("Usage: kestrel\n", 0), 0u) << help;
  for (const char* topic : {"WCNODEID", "DOOR.SYS", "KESTREL.CFG", "KESTREL_DRIVE_", "NO_COLOR"})
    EXPECT_NE(help.find(topic), std::string::npos) << topic;
  EXPECT_EQ(help.find("╔"), std::string::npos);

  const std::string version = runWith(dir.path(), "--version", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(version.rfind("kestrel " KESTREL_VERSION " (", 0), 0u) << version;
  EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1);
  EXPECT_EQ(testing::listDir(dir.path()), std::vector<std::string>{});  // nothing written

  // Any other argument is ignored: the run goes ahead.
  const std::string run = runWith(dir.path(), "/X", &status);
  EXPECT_EQ(status, 4);  // and ends as a run without KESTREL.CFG does
  EXPECT_EQ(run.rfind("╔", 0), 0u);
}

// Each ending of the program's own has its exit status, so the board's
// batch file (or the host side of a hand-off) can tell them apart.
TEST(BinaryTest, EachEndingHasItsExitStatus) {
  TempDir dir;
  writeBoard(dir, 1);
  const std::string keys(40, 'x');  // each key ends one pause at once
  struct Case {
    const char* ending;
    std::vector<std::string> env;
    std::function<void()> prepare;
    std::string keys;
    int status;
  };
  const std::vector<Case> cases = {
      {"call logged", {"WCNODEID=1"}, nullptr, keys, 0},
      {"already recorded", {"WCNODEID=1"}, nullptr, keys, 0},
      {"no valid data", {"WCNODEID=2"}, nullptr, keys, 1},
      {"lock not obtained", {"WCNODEID=1"}, [&] { writeFile(dir.at("KESTREL.PUK"), ""); }, " ", 2},
      {"configuration error",
       {"WCNODEID=1"},
       [&] {
         std::remove(dir.at("KESTREL.PUK").c_str());
         writeFile(dir.at("KESTREL.CFG"), "BBSNAME=Too short\r\n");
       },
       keys,
       3},
      {"service failure",
       {"WCNODEID=1"},
       [&] { std::remove(dir.at("KESTREL.CFG").c_str()); },
       keys,
       4},
      {"run-time failure", {}, [&] { writeFile(dir.at("DOOR.SYS"), "COM1:\r\n"); }, keys, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    if (c.prepare) c.prepare();
    int status = -1;
    const std::string out = testing::runBinary(dir.path(), c.env, c.keys, &status);
    EXPECT_EQ(status, c.status) << out;
  }
}

// A board kept in small letters with thousands of other files beside its
// bulletins: each bulletin is written where the matching rule says, run
// after run, even when another program adds a name of the same letters
// between two runs in the same second.
TEST(BinaryTest, BulletinsInALargeDirectoryKeepTheMatchingRuleFromRunToRun) {
  TempDir dir;
  writeBoard(dir, 2);
  writeFile(dir.at("KESTREL.CFG"), testing::readFile(dir.at("KESTREL.CFG")) +
                                       "WRITE=C:\\BULL\\B1.TXT\r\nWRITE=C:\\BULL\\B2.TXT\r\n");
  for (int i = 0; i < 4000; ++i) writeFile(dir.at("bull/msg" + std::to_string(i) + ".txt"), "");
  for (const char* name : {"b1.txt", "b2.txt"}) writeFile(dir.at(std::string("bull/") + name), "");
  auto runNode = [&](int node) {
    int status = -1;
    const std::string out = testing::runBinaryWith(
        dir.path(), {"--unattended"}, {"WCNODEID=" + std::to_string(node)}, "", &status);
    EXPECT_EQ(status, 0) << out;
  };
  auto holdsCaller = [&](const std::string& name, int node) {
    return testing::readFile(dir.at("bull/" + name)).find(testing::boardCaller(node)) !=
           std::string::npos;
  };
  runNode(1);
  EXPECT_TRUE(holdsCaller("b1.txt", 1));
  EXPECT_TRUE(holdsCaller("b2.txt", 1));
  // Names that sort before the bulletins' own, made at once.
  writeFile(dir.at("bull/B1.txt"), "");
  writeFile(dir.at("bull/b2.TXT"), "");
  runNode(2);
  EXPECT_TRUE(holdsCaller("B1.txt", 2));
  EXPECT_TRUE(holdsCaller("b2.TXT", 2));
  EXPECT_FALSE(holdsCaller("b1.txt", 2));
  EXPECT_FALSE(holdsCaller("b2.txt", 2));
  EXPECT_EQ(testing::listDir(dir.at("bull")).size(), 4004u);
}

// With TZ unset, as under systemd, the C library would look at the zone file
// again for each time it turns into an offset: one stat per row of a page.
// (A sanitized build's leak check does not work under strace: it is off.)
TEST(BinaryTest, TheTimeZoneIsReadOncePerRun) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  TempDir dir;
  testing::copySampleBoard(dir);
  // Without the call log the pages take each call's offset from the zone.
  std::string cfg = testing::readFile(dir.at("WC/KESTREL.CFG"));
  cfg.erase(cfg.find("CALLLOG="), cfg.find('\n', cfg.find("CALLLOG=")) + 1 - cfg.find("CALLLOG="));
  writeFile(dir.at("WC/KESTREL.CFG"), cfg);
  TempDir trace;
  for (int node = 1; node <= 5; ++node) {
    const std::string command =
        "cd '" + dir.at("WC") +
        "' && env -i TERM=dumb ASAN_OPTIONS=detect_leaks=0 KESTREL_DRIVE_C='" + dir.path() +
        "' WCNODEID=" + std::to_string(node) + " strace -f -qq -e trace=%stat,%fstat -o '" +
        trace.at("calls") + "' '" KESTREL_BINARY "' --unattended </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << node;
  }
  const std::string calls = testing::readFile(trace.at("calls"));
  ASSERT_NE(calls.find("LASTCALL.HTM"), std::string::npos) << calls;
  ASSERT_NE(testing::readFile(dir.at("WC/BULL/LASTCALL.JSN")).find("\"node\":5"),
            std::string::npos);
  int looks = 0;
  for (std::size_t at = 0; (at = calls.find("\"/etc/localtime\"", at)) != std::string::npos; ++at)
    ++looks;
  EXPECT_LE(looks, 1) << calls;
}

// A steady-state call on the sample board looks at its outputs only once it
// holds the lock, and at each once: one lookup, which the check against the
// run's inputs, the check that the file is KESTREL's and the writer share,
// and one opening to read its start and end; the writer opens only its
// temporary file and renames it over the name found.
TEST(BinaryTest, EachOutputIsLookedUpOnceAndOnlyUnderTheLock) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  TempDir dir;
  testing::copySampleBoard(dir);
  TempDir trace;
  for (int node = 1; node <= 2; ++node) {
    const std::string command =
        "cd '" + dir.at("WC") +
        "' && env -i TERM=dumb ASAN_OPTIONS=detect_leaks=0 KESTREL_DRIVE_C='" + dir.path() +
        "' WCNODEID=" + std::to_string(node) +
        (node == 2 ? " strace -f -qq -o '" + trace.at("calls") + "'" : "") +
        " '" KESTREL_BINARY "' --unattended </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << node;
  }
  // The trace's lines, and the first that takes the lock.
  const std::vector<std::string> calls = linesOf(testing::readFile(trace.at("calls")));
  const std::string lock = "\"" + dir.at("KESTREL.PUK") + "\"";
  std::size_t locked = calls.size();
  for (std::size_t i = 0; i < calls.size() && locked == calls.size(); ++i) {
    if (calls[i].find("link") != std::string::npos && calls[i].find(lock) != std::string::npos)
      locked = i;
  }
  ASSERT_LT(locked, calls.size()) << "no lock taken";
  const std::vector<std::string> outputs = testing::listDir(dir.at("WC/BULL"));
  ASSERT_EQ(outputs.size(), 9u) << testing::readFile(trace.at("calls"));
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    if (!output.starts_with("STATS")) {  // the statistics count calls and name no caller
      EXPECT_NE(testing::readFile(dir.at("WC/BULL/" + output)).find("MARY ROE"), std::string::npos);
    }
    const std::string named = "\"" + dir.at("WC/BULL/" + output) + "\"";
    int looks = 0, opens = 0, renames = 0;
    std::string naming;  // the calls that name it, for a failure's message
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const std::string& call = calls[i];
      if (call.find(named) == std::string::npos) continue;
      naming += call + "\n";
      EXPECT_GT(i, locked) << call;
      // "PID  name(arguments) = result", the process number padded.
      const std::size_t from = call.find_first_not_of(' ', call.find(' '));
      const std::string name = call.substr(from, call.find('(') - from);
      looks += name.find("stat") != std::string::npos;
      opens += name.starts_with("open");
      renames += name.starts_with("rename");
    }
    EXPECT_EQ(looks, 1) << naming;
    EXPECT_EQ(opens, 1) << naming;
    EXPECT_EQ(renames, 1) << naming;
  }
}

}  // namespace
}  // namespace kestrel
