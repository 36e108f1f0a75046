#include "callers/call_log.h"

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/ascii_text.h"
#include "host/cp437.h"
#include "host/fake_host.h"
#include "host/run_failure.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

LoggedCall johnSmith() {
  LoggedCall call;
  call.node = 3;
  call.name = "JOHN SMITH";
  call.location = "Seattle, WA";
  call.rate = "28800";
  call.baud = 28800;
  call.date = {2026, 12, 25};
  call.time = CivilTime{0, 0, 0, 14, 3};
  call.when = "2026-12-25T14:03:00+01:00";
  return call;
}

constexpr const char* kJohnSmith =
    "{\"node\":3,\"name\":\"JOHN SMITH\",\"location\":\"Seattle, WA\",\"rate\":\"28800\","
    "\"baud\":28800,\"date\":\"2026-12-25\",\"time\":\"14:03\","
    "\"when\":\"2026-12-25T14:03:00+01:00\"}\n";

TEST(CallLogTest, ALineHoldsTheFieldsInTheirOrder) {
  EXPECT_EQ(callLogLine(johnSmith()), kJohnSmith);
  LoggedCall untimed = johnSmith();
  untimed.time.reset();
  untimed.when.reset();
  const std::string line = callLogLine(untimed);
  EXPECT_NE(line.find("\"time\":null,\"when\":null}"), std::string::npos) << line;
  const auto back = parseCallLogLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->time);
  EXPECT_FALSE(back->when);
}

TEST(CallLogTest, NamesOfEveryByteGoThereAndBack) {
  for (int b = 0; b < 256; ++b) {
    LoggedCall call = johnSmith();
    call.name = cp437ToUtf8(std::string(3, static_cast<char>(b)));
    call.location = "\"\\" + call.name;
    const std::string line = callLogLine(call);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << b;
    const auto back = parseCallLogLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back) << b << line;
    EXPECT_EQ(back->name, call.name);
    EXPECT_EQ(back->location, call.location);
    EXPECT_TRUE(sameCall(*back, call));
  }
}

// The entry is built from the record: each text as the history line holds
// it (breaks of the line as blanks, trailing blanks gone), byte 255 as the
// no-break space U+00A0, which comes back as byte 255.
TEST(CallLogTest, TheEntryOfARecordHoldsItsTextsAsTheLineDoes) {
  CallerRecord record;
  record.name = padRight(
      "JOHN\xFF"
      "DOE\nJR",
      25);
  record.location = padRight("Anytown, ST", 25);
  record.baud = "TELNT";
  record.time = "00:00";
  record.node = 0;  // no history line parses with it: the entry still has its texts
  record.storedBaud = 38400;
  record.storedDayCount = 46014;
  record.storedSeconds = -1;
  const LoggedCall call = loggedCallFor(record);
  EXPECT_EQ(call.name, "JOHN\u00A0DOE JR");
  EXPECT_EQ(call.location, "Anytown, ST");
  EXPECT_EQ(call.rate, "TELNT");
  EXPECT_EQ(isoDate(call.date), "2025-12-25");
  EXPECT_FALSE(call.time);
  EXPECT_EQ(utf8ToCp437(call.name),
            "JOHN\xFF"
            "DOE JR");
}

// One rule of the same call, for the log and for a stored call without its
// year.
TEST(CallLogTest, TheSameCallIsNodeDateTimeAndName) {
  const LoggedCall a = johnSmith();
  struct Case {
    const char* what;
    void (*change)(LoggedCall&);
    bool same;
  } cases[] = {
      {"itself", [](LoggedCall&) {}, true},
      {"a year not known", [](LoggedCall& c) { c.date.year = 0; }, true},
      {"another year", [](LoggedCall& c) { c.date.year = 2025; }, false},
      {"another day", [](LoggedCall& c) { c.date.day = 24; }, false},
      {"another node", [](LoggedCall& c) { c.node = 4; }, false},
      {"another minute", [](LoggedCall& c) { c.time->minute = 4; }, false},
      {"no time", [](LoggedCall& c) { c.time.reset(); }, false},
      {"another caller in the same minute", [](LoggedCall& c) { c.name = "MARY ROE"; }, false},
      {"another location and rate", [](LoggedCall& c) { c.location = "X", c.rate = "LOCAL"; },
       true},
  };
  for (const Case& c : cases) {
    LoggedCall b = a;
    c.change(b);
    EXPECT_EQ(sameCall(a, b), c.same) << c.what;
    EXPECT_EQ(sameCall(b, a), c.same) << c.what;
  }
}

TEST(CallLogTest, LinesThatAreNoCallDoNotParse) {
  std::string good = kJohnSmith;
  good.pop_back();
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The counts read only node, date and time, and take a line as a call
  // exactly where the whole reading does.
  const std::vector<std::string> fine = {
      good,
      with("2026-12-25\",\"time", "2024-02-29\",\"time"),
      " " + with("{", "{\"extra\":[1,{\"a\":null}], ") + " \r",
      with("JOHN", "J\\u00d6HN \\ud83d\\ude00"),
      with("\"14:03\"", "null"),
      good + " \t\r",
      with("+01:00\"}", "+01:00\",\"later\":true}"),
      with("\"when\":\"2026-12-25T14:03:00+01:00\"", "\"when\":null"),
      with("\"baud\":28800", "\"baud\":0"),
      with("SMITH", "SM\x7FTH"),
  };
  for (const std::string& line : fine) {
    const auto whole = parseCallLogLine(line);
    const auto counted = parseCallLogLine(line, CallFields::Counted);
    ASSERT_TRUE(whole && counted) << line;
    EXPECT_EQ(counted->node, whole->node);
    EXPECT_EQ(isoDate(counted->date), isoDate(whole->date));
    EXPECT_EQ(counted->time.has_value(), whole->time.has_value());
    if (whole->time) {
      EXPECT_EQ(counted->time->hour, whole->time->hour);
    }
    EXPECT_EQ(counted->name, "");
  }
  EXPECT_EQ(parseCallLogLine(fine[1])->date.day, 29);
  EXPECT_EQ(parseCallLogLine(with("JOHN", "J\\u00d6HN"))->name, "JÖHN SMITH");
  EXPECT_EQ(parseCallLogLine(with("JOHN", "J\xD6HN"))->name, "J\uFFFDHN SMITH");  // Latin-1
  EXPECT_EQ(parseCallLogLine(with("+01:00\"", "+01:00\xD6\""))->when,
            "2026-12-25T14:03:00+01:00\uFFFD");
  const std::vector<std::string> bad = {
      "",
      good.substr(0, good.size() - 1),   // torn
      good.substr(0, 40),                // torn further up
      good + "x",                        // something after it
      good + good,                       // two run together
      with("\"node\":3", "\"node\":0"),  // no such node
      with("\"node\":3", "\"node\":256"),
      with("\"node\":3", "\"node\":03"),
      with("\"node\":3", "\"node\":-3"),
      with("\"node\":3", "\"node\":3e0"),
      with("\"baud\":28800", "\"baud\":1234567890123"),
      with("\"when\":\"2026-12-25T14:03:00+01:00\"", "\"when\":3"),
      with("\"node\":3", "\"node\":\"3\""),  // the wrong type
      with("\"baud\":28800", "\"baud\":65536"),
      with("\"baud\":28800", "\"baud\":2.5"),
      with("2026-12-25\",\"time", "2026-02-30\",\"time"),
      with("\"14:03\"", "\"24:00\""),
      with("\"14:03\"", "\"12:60\""),
      with("\"14:03\"", "\"1:00\""),
      with("2026-12-25\",\"time", "2023-02-29\",\"time"),
      with("2026-12-25\",\"time", "2026-13-01\",\"time"),
      with("2026-12-25\",\"time", "2026-1-01\",\"time"),
      with("2026-12-25\",\"time", "2026/12/25\",\"time"),
      with("\"14:03\"", "14"),
      with("\"node\":3,", ""),  // a field missing
      with("SMITH", "SM\\qTH"),
      with("SMITH", "SM\x01TH"),  // a raw control character
      with("SMITH", "SM\\ud800TH"),
      with("}", ",}"),
      "[1,2]",
  };
  for (const std::string& line : bad) {
    EXPECT_FALSE(parseCallLogLine(line)) << line;
    EXPECT_FALSE(parseCallLogLine(line, CallFields::Counted)) << line;
  }
}

// A raw control character is no part of a string wherever it stands in
// one; DEL and bytes beyond ASCII are, the latter read as UTF-8.
TEST(CallLogTest, EachByteOfALongTextIsLookedAt) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTU";
  for (std::size_t at = 0; at < name.size(); ++at) {
    for (const char byte : {'\x01', '\x1F', '\x7F', '\xC3'}) {
      std::string changed = name;
      changed[at] = byte;
      LoggedCall call = johnSmith();
      call.name = name;
      std::string line = callLogLine(call);
      line.pop_back();
      line.replace(line.find(name), name.size(), changed);
      const bool control = static_cast<unsigned char>(byte) < 0x20;
      for (const CallFields fields : {CallFields::All, CallFields::Counted})
        EXPECT_EQ(parseCallLogLine(line, fields).has_value(), !control) << at << " " << int(byte);
      if (!control) {
        EXPECT_EQ(parseCallLogLine(line)->name, byte == '\x7F' ? changed : validUtf8(changed))
            << at;
      }
    }
  }
}

std::string callLine(int n) {
  LoggedCall call = johnSmith();
  call.name = "CALLER " + std::to_string(n);
  return callLogLine(call);
}

std::vector<std::string> namesRead(FakeHost& host, CallLogReader::Order order, int* skipped) {
  CallLogReader reader(host, "C:\\CALLS.LOG", order);
  std::vector<std::string> names;
  while (auto call = reader.next()) names.push_back(call->name);
  *skipped = reader.skipped();
  return names;
}

TEST(CallLogTest, ReadersSkipAndCountWhatDoesNotParseFromEitherEnd) {
  TempDir dir;
  FakeHost host(dir.path());
  int skipped = -1;
  EXPECT_TRUE(namesRead(host, CallLogReader::Order::NewestFirst, &skipped).empty());
  EXPECT_EQ(skipped, 0);
  // Enough lines to take several pieces, an overlong one across a piece's
  // edge, a hand-written one, and a torn last line.
  std::string log;
  std::vector<std::string> expected;
  for (int i = 0; i < 1500; ++i) {
    log += callLine(i);
    expected.push_back("CALLER " + std::to_string(i));
    if (i == 300) log += std::string(70000, 'x') + "\n";
    if (i == 700) log += "; a note by the sysop\n\n";
  }
  log += callLine(1500).substr(0, 50);
  writeFile(dir.at("CALLS.LOG"), log);
  EXPECT_EQ(namesRead(host, CallLogReader::Order::OldestFirst, &skipped), expected);
  EXPECT_EQ(skipped, 3);
  std::vector<std::string> reversed(expected.rbegin(), expected.rend());
  EXPECT_EQ(namesRead(host, CallLogReader::Order::NewestFirst, &skipped), reversed);
  EXPECT_EQ(skipped, 3);
}

TEST(CallLogTest, TheNewestCallsCostOnlyTheLastPiece) {
  TempDir dir;
  FakeHost host(dir.path());
  std::string log;
  for (int i = 0; i < 20000; ++i) log += callLine(i);  // some 4 MB
  writeFile(dir.at("CALLS.LOG"), log);
  CallLogReader reader(host, "C:\\CALLS.LOG", CallLogReader::Order::NewestFirst);
  const long before = host.fileCalls();
  EXPECT_EQ(reader.next()->name, "CALLER 19999");
  EXPECT_EQ(reader.next()->name, "CALLER 19998");
  EXPECT_EQ(host.fileCalls() - before, 1);
}

}  // namespace
}  // namespace kestrel
