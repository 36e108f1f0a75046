// The call log written by the real binary: the lines a sysop finds in it
// after a few calls, and what runs killed outright (SIGKILL) in the middle
// of their work leave there.
//
// CI makes 40 kills; KESTREL_CALLLOG_KILLS=500 makes five hundred.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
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

std::string runNode(const TempDir& board, int node, const std::string& tz = "Europe/Berlin",
                    int expectedStatus = 0) {
  int status = -1;
  const std::string out =
      testing::runBinaryWith(board.at("WC"), {"--unattended"},
                             {"KESTREL_DRIVE_C=" + board.path(), "PATH=C:\\WC",
                              "WCNODEID=" + std::to_string(node), "TERM=dumb", "TZ=" + tz},
                             "", &status);
  EXPECT_EQ(status, expectedStatus) << out;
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

// The callers' names in the save file, newest first, and in the log,
// oldest first.
std::vector<std::string> savedNames(const TempDir& board) {
  std::vector<std::string> names;
  const std::string saved = readFile(board.at("WC/KESTREL.SAV"));
  for (std::size_t at = saved.find("CALLER "); at != std::string::npos;
       at = saved.find("CALLER ", at + 1)) {
    const std::size_t end = saved.find("  ", at);
    names.push_back(saved.substr(at, end - at));
  }
  return names;
}

std::vector<std::string> loggedNames(const TempDir& board, int* skipped = nullptr) {
  FakeHost host(board.path());
  CallLogReader reader(host, "C:\\WC\\CALLS.LOG", CallLogReader::Order::OldestFirst);
  std::vector<std::string> names;
  while (auto call = reader.next()) names.push_back(call->name);
  if (skipped) *skipped = reader.skipped();
  return names;
}

// A call log whose directory is missing costs no call: the save file and the
// bulletin hold each call, the run says what it could not write and ends
// with its own status; once the directory exists the log gets every call
// it missed, in order, once.
TEST(CallLogRunTest, AnUnwritableLogCostsNoCallAndCatchesUpOnceWritable) {
  TempDir board;
  std::string config = kConfig;
  config.replace(config.find("c:\\wc\\calls.log"), 15, "C:\\WC\\LOGS\\CALLS.LOG");
  writeFile(board.at("WC/KESTREL.CFG"), config + "WRITE=C:\\WC\\LAST.BBS\r\n");
  for (int n = 1; n <= 5; ++n) {
    writeCall(board, n);
    const std::string out = runNode(board, 1, "UTC", 6);
    EXPECT_NE(out.find("Output file is updated."), std::string::npos) << out;
    EXPECT_NE(out.find("C:\\WC\\LOGS\\CALLS.LOG NOT WRITTEN - ERROR 76"), std::string::npos) << out;
  }
  const std::vector<std::string> five = {"CALLER 5", "CALLER 4", "CALLER 3", "CALLER 2",
                                         "CALLER 1"};
  EXPECT_EQ(savedNames(board), five);
  EXPECT_EQ(testing::occurrences(readFile(board.at("WC/LAST.BBS")), "CALLER "), 5);
  EXPECT_EQ(testing::occurrences(
                readFile(board.at("WC/KESTREL.ERR")),
                " ++ NOT WRITTEN: C:\\WC\\LOGS\\CALLS.LOG, TRACEBACK 76; the call is recorded\r\n"),
            5);

  // The calls wait beside the save file, in the log's own lines.
  EXPECT_EQ(testing::occurrences(readFile(board.at("WC/KESTREL.LAG")), "\"name\":\"CALLER "), 5);
  std::filesystem::create_directory(board.at("WC/LOGS"));
  writeCall(board, 6);
  runNode(board, 1, "UTC");
  runNode(board, 1, "UTC");  // the same call again adds nothing
  FakeHost host(board.path());
  CallLogReader reader(host, "C:\\WC\\LOGS\\CALLS.LOG", CallLogReader::Order::OldestFirst);
  std::vector<std::string> names;
  while (auto call = reader.next()) {
    names.push_back(call->name);
    EXPECT_EQ(isoDate(call->date), "2025-12-25");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CALLER 1", "CALLER 2", "CALLER 3", "CALLER 4",
                                             "CALLER 5", "CALLER 6"}));
  EXPECT_EQ(reader.skipped(), 0);
  EXPECT_FALSE(testing::fileExists(board.at("WC/KESTREL.LAG")));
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

// A caller who drops carrier and the next one who connects within the same
// minute on the same node: both are logged, in the save file, the bulletin
// and the log; the second call run again is still found.
TEST(CallLogRunTest, TwoCallersInOneMinuteOnOneNodeAreBothLogged) {
  TempDir board;
  writeFile(board.at("WC/KESTREL.CFG"), std::string(kConfig) + "WRITE=C:\\WC\\LAST.BBS\r\n");
  for (const char* name : {"CALLER 1", "CALLER 2", "CALLER 2"}) {
    testing::NodeRecordSpec call;
    call.name = name;
    call.dayCount = kChristmas2025;
    call.seconds = 10 * 3600 + 5 * 60;  // 10:05am for both
    writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({call}));
    runNode(board, 1);
  }
  EXPECT_EQ(savedNames(board), (std::vector<std::string>{"CALLER 2", "CALLER 1"}));
  EXPECT_EQ(loggedNames(board), (std::vector<std::string>{"CALLER 1", "CALLER 2"}));
  EXPECT_EQ(testing::occurrences(readFile(board.at("WC/LAST.BBS")), "CALLER "), 2);
}

// Runs killed outright that nobody runs again (a watcher's time limit, the
// kernel): wherever a kill fell, the next run of another node leaves the log
// and the save file holding the same calls, each once.
//
// CI makes 20 kills; KESTREL_AGREE_KILLS=150 makes a hundred and fifty.
TEST(CallLogRunTest, KilledRunsNobodyRunsAgainLeaveLogAndSaveFileAgreeing) {
  const int wanted = testing::countFromEnvironment("KESTREL_AGREE_KILLS", 20);
  TempDir board, scratch;
  writeFile(board.at("KESTREL.CFG"), std::string(kConfig) + "WRITE=C:\\WC\\LAST.BBS\r\n");
  writeCall(board, 0);
  auto started = std::chrono::steady_clock::now();
  const testing::NodeEnding first = testing::waitForNode(startCall(board, scratch), 60s);
  ASSERT_TRUE(first.exited && first.status == 0) << first.output;
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> at(0, span.count());
  int kills = 0, endedFirst = 0, logOnly = 0, saveOnly = 0;
  for (int n = 1; kills < wanted && n < 4 * wanted + 2; ++n) {
    writeCall(board, n);
    const testing::RunningNode run = startCall(board, scratch);
    std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
    ::kill(run.pid, SIGKILL);
    if (testing::waitForNode(run, 60s).exited) {
      ++endedFirst;
      continue;
    }
    ++kills;
    const std::string name = "CALLER " + std::to_string(n);
    const std::vector<std::string> saved = savedNames(board), logged = loggedNames(board);
    const bool inSave = !saved.empty() && saved.front() == name;
    const bool inLog = !logged.empty() && logged.back() == name;
    logOnly += inLog && !inSave;
    saveOnly += inSave && !inLog;
    // Nobody runs the call again; the next call's run finds the lock stale.
    if (testing::fileExists(board.at("KESTREL.PUK")))
      testing::setModified(board.at("KESTREL.PUK"), std::time(nullptr) - 600);
  }
  testing::NodeRecordSpec other;
  other.name = "CALLER ON NODE 2";
  writeFile(board.at("WC/NODEINFO.DAT"), testing::nodeInfoFile({{}, other}));
  if (testing::fileExists(board.at("KESTREL.PUK")))
    testing::setModified(board.at("KESTREL.PUK"), std::time(nullptr) - 600);
  const testing::NodeEnding last = testing::waitForNode(
      testing::startNode(board.path(), 2, scratch.at("node2.txt"), -1, -1, "/dev/null", true), 60s);
  ASSERT_TRUE(last.exited && last.status == 0) << last.output;

  int skipped = 0;
  std::vector<std::string> logged = loggedNames(board, &skipped);
  std::vector<std::string> saved = savedNames(board);
  std::reverse(saved.begin(), saved.end());
  if (logged.size() > saved.size()) logged.erase(logged.begin(), logged.end() - saved.size());
  EXPECT_EQ(logged, saved);
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(std::adjacent_find(logged.begin(), logged.end()), logged.end()) << "a call twice";
  std::printf(
      "%d kills nobody ran again (%d runs ended before the kill; %d left the call in the log "
      "only, %d in the save file only); after one run of node 2: %d calls in both, %d torn "
      "lines skipped\n",
      kills, endedFirst, logOnly, saveOnly, static_cast<int>(saved.size()), skipped);
  EXPECT_GE(kills, wanted / 2) << "the kills came too late to hit the runs";
}

}  // namespace
}  // namespace kestrel
