// The call log written by the real binary: the lines a sysop finds in it
// after a few calls, and what runs killed outright (SIGKILL) in the middle
// of their work leave there.
//
// CI makes 40 kills; KESTREL_CALLLOG_KILLS=500 makes five hundred.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "callers/call_log.h"
#include "host/fake_host.h"
#include "node_processes.h"

namespace kestrel {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

constexpr const char* kConfig =
    "BBSNAME=The Log Board\r\n"
    "NODEINFO=C:\\WC\\NODEINFO.DAT\r\n"
    "SAVEFILE=C:\\WC\\KESTREL.SAV\r\n"
    "EXCLUDE=SYSOP ADMIN\r\n"
    "TRANSLATE=38400,TELNT\r\n"
    "TRANSLATE=57600,28800\r\n"
    "CALLLOG=c:\\wc\\calls.log\r\n";

// Day 46014 after 1 January 1900 is 25 December 2025.
constexpr std::uint16_t kChristmas2025 = 46014;

std::string runNode(const TempDir& board, int node, const std::string& tz = "Europe/Berlin") {
  int status = -1;
  const std::string out =
      testing::runBinaryWith(board.at("WC"), {"--unattended"},
                             {"KESTREL_DRIVE_C=" + board.path(), "PATH=C:\\WC",
                              "WCNODEID=" + std::to_string(node), "TERM=dumb", "TZ=" + tz},
                             "", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

TEST(CallLogRunTest, EachLoggedCallIsOneLineOfItsFullDateAndTime) {
  TempDir board;
  writeFile(board.at("WC/KESTREL.CFG"), kConfig);
  testing::NodeRecordSpec one, two, three, four, five;
  one.name = "JOHN SMITH";
  one.location = "SEATTLE, WA";
  one.baud = 57600;
  one.dayCount = kChristmas2025;
  one.seconds = 14 * 3600 + 3 * 60 + 59;
  two.name = "MARY \"Q\" ROE\\";
  two.location = "Z\x81RICH";  // a u with two dots in code page 437
  two.baud = 0;
  two.dayCount = kChristmas2025 + 190;  // summer time
  two.seconds = -1;                     // no valid time
  three.name = "SYSOP";
  four.name = "TELNET USER";
  four.location = "NOWHERE";
  four.baud = 38400;
  four.dayCount = kChristmas2025 + 190;
  four.seconds = 9 * 3600;
  five = four;
  five.name = "BAD BYTES \x01\x1b\x7f";
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({one, two, three, four, five}));

  runNode(board, 1);
  runNode(board, 2);
  runNode(board, 3);  // excluded: nothing logged
  runNode(board, 1);  // already recorded: nothing logged
  writeFile(board.at("WC/CALLS.LOG"), readFile(board.at("WC/CALLS.LOG")) + "{\"node\":9,\"na");
  runNode(board, 4);  // after a torn line
  runNode(board, 5);
  EXPECT_EQ(readFile(board.at("WC/CALLS.LOG")),
            "{\"node\":1,\"name\":\"JOHN SMITH\",\"location\":\"Seattle, WA\",\"rate\":\"28800\","
            "\"baud\":57600,\"date\":\"2025-12-25\",\"time\":\"14:03\","
            "\"when\":\"2025-12-25T14:03:00+01:00\"}\n"
            "{\"node\":2,\"name\":\"MARY \\\"Q\\\" ROE\\\\\",\"location\":\"Zürich\","
            "\"rate\":\"LOCAL\",\"baud\":0,\"date\":\"2026-07-03\",\"time\":null,\"when\":null}\n"
            "{\"node\":9,\"na\n"
            "{\"node\":4,\"name\":\"TELNET USER\",\"location\":\"Nowhere\",\"rate\":\"TELNT\","
            "\"baud\":38400,\"date\":\"2026-07-03\",\"time\":\"09:00\","
            "\"when\":\"2026-07-03T09:00:00+02:00\"}\n"
            "{\"node\":5,\"name\":\"BAD BYTES ☺←⌂\",\"location\":\"Nowhere\",\"rate\":\"TELNT\","
            "\"baud\":38400,\"date\":\"2026-07-03\",\"time\":\"09:00\","
            "\"when\":\"2026-07-03T09:00:00+02:00\"}\n");
  FakeHost host(board.path());
  CallLogReader reader(host, "C:\\WC\\CALLS.LOG", CallLogReader::Order::OldestFirst);
  int calls = 0;
  while (reader.next()) ++calls;
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(reader.skipped(), 1);
}

// The board of the kill test: one node, whose record the test rewrites for
// each new call.
void writeCall(const TempDir& board, int n) {
  testing::NodeRecordSpec call;
  call.name = "CALLER " + std::to_string(n);
  call.dayCount = static_cast<std::uint16_t>(kChristmas2025 + n / 1000);
  call.seconds = (n % 1000) * 60;
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({call}));
}

testing::RunningNode startCall(const TempDir& board, const TempDir& scratch) {
  writeFile(scratch.at("keys"), std::string(10, '\r'));
  return testing::startNode(board.path(), 1, scratch.at("screen.txt"), -1, -1, scratch.at("keys"));
}

TEST(CallLogRunTest, KilledRunsLogEachCallOnce) {
  const int wanted = testing::countFromEnvironment("KESTREL_CALLLOG_KILLS", 40);
  TempDir board, scratch;
  // Started in the board's root, which is drive C.
  writeFile(board.at("KESTREL.CFG"), std::string(kConfig) + "WRITE=C:\\WC\\LAST.BBS\r\n");
  // How long one call takes to its end, to aim the kills inside it.
  writeCall(board, 0);
  auto started = std::chrono::steady_clock::now();
  const testing::NodeEnding first = testing::waitForNode(startCall(board, scratch), 60s);
  ASSERT_TRUE(first.exited && first.status == 0) << first.output;
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> at(0, span.count());
  int kills = 0, endedFirst = 0, locksLeft = 0, loggedBeforeKill = 0;
  int n = 1;
  for (; kills < wanted && n < 4 * wanted + 2; ++n) {
    writeCall(board, n);
    const testing::RunningNode run = startCall(board, scratch);
    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
    ::kill(run.pid, SIGKILL);
    if (testing::waitForNode(run, 60s).exited) {
      ++endedFirst;
      continue;
    }
    ++kills;
    // Killed after its append: the run again must not log the call twice.
    const std::string line = "\"CALLER " + std::to_string(n) + "\"";
    if (readFile(board.at("WC/CALLS.LOG")).find(line) != std::string::npos) ++loggedBeforeKill;
    // The node's next run, once the lock left behind has gone stale, does
    // the call again.
    if (testing::fileExists(board.at("KESTREL.PUK"))) {
      ++locksLeft;
      testing::setModified(board.at("KESTREL.PUK"), std::time(nullptr) - 600);
    }
    const testing::NodeEnding again = testing::waitForNode(startCall(board, scratch), 60s);
    ASSERT_TRUE(again.exited && again.status == 0) << again.output;
  }
  FakeHost host(board.path());
  CallLogReader reader(host, "C:\\WC\\CALLS.LOG", CallLogReader::Order::OldestFirst);
  std::vector<std::string> names;
  while (auto call = reader.next()) names.push_back(call->name);
  std::vector<std::string> expected;
  for (int i = 0; i < n; ++i) expected.push_back("CALLER " + std::to_string(i));
  EXPECT_EQ(names, expected);
  EXPECT_LE(reader.skipped(), 1);
  std::printf(
      "%d kills (%d runs ended before the kill, %d locks left, %d after the call was logged), %d "
      "calls logged, %d lines skipped\n",
      kills, endedFirst, locksLeft, loggedBeforeKill, static_cast<int>(names.size()),
      reader.skipped());
  EXPECT_GE(kills, wanted / 2) << "the kills came too late to hit the runs";
}

}  // namespace
}  // namespace kestrel
