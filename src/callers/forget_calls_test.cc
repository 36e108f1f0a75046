#include "callers/forget_calls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callers/call_log.h"
#include "callers/caller_format.h"
#include "host/cp437.h"
#include "host/fake_host.h"
#include "host/files.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// MARY ÄBERG, with the A with two dots of code page 437 (0x8E).
const std::string kMaryCp437 =
    "MARY \x8E"
    "BERG";

TEST(ForgetCallsTest, NamesMatchWithTheBoardsLetterCaseFoldedInEitherEncoding) {
  struct Case {
    std::string stored;  // code page 437, as the save file holds it
    std::string asked;
    bool same;
  };
  const std::vector<Case> cases = {
      {kMaryCp437,
       "mary \xC3\x84"
       "berg",
       true},  // typed in UTF-8
      {kMaryCp437,
       "Mary \x8E"
       "berg  ",
       true},  // code page 437, trailing blanks
      {"Mary \x8E"
       "berg",
       "MARY \xC3\x84"
       "BERG",
       true},
      {kMaryCp437,
       "mary \xC3\xA4"
       "berg",
       false},                      // a small a with dots is another letter
      {kMaryCp437, "MARY", false},  // a part of the name is not the name
      {"MARYANNE \x8E"
       "BERG",
       "mary \xC3\x84"
       "berg",
       false},
      {kMaryCp437, "   ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNameInHistory(c.stored, c.asked), c.same) << c.stored << " / " << c.asked;
    // The call log holds the same name as UTF-8.
    LoggedCall call;
    call.name = cp437ToUtf8(c.stored);
    EXPECT_EQ(isNameInCallLog(call.name, c.asked), c.same) << c.stored << " / " << c.asked;
  }
}

CallerRecord caller(const std::string& name, int node) {
  CallerRecord r;
  r.name = name;
  r.name.resize(25, ' ');
  r.location = "ANYTOWN, ST";
  r.location.resize(25, ' ');
  r.baud = " 2400";
  r.date = "12/25/26";
  r.time = " 9:05pm";
  r.node = node;
  return r;
}

TEST(ForgetCallsTest, TheHistoryKeepsEveryOtherCallInItsOrder) {
  CallerHistory history{};
  history[0] = historyLine(caller("JOHN SMITH", 1));
  history[1] = historyLine(caller(kMaryCp437, 2));
  history[2] =
      historyLine(caller("MARYANNE \x8E"
                         "BERG",
                         3));
  history[3] =
      "edited by hand: mary \x8E"
      "berg was here";
  history[4] =
      historyLine(caller("Mary \x8E"
                         "berg",
                         4));
  history[5] = "edited by hand: somebody else";
  const CallerHistory before = history;
  EXPECT_EQ(forgetInHistory(history,
                            "mary \xC3\x84"
                            "berg"),
            3);
  const CallerHistory expected = {before[0], before[2], before[5]};
  EXPECT_EQ(history, expected);
}

TEST(ForgetCallsTest, TheCallLogKeepsEveryOtherLineByteForByte) {
  TempDir dir;
  FakeHost host(dir.path());
  auto line = [](const std::string& cp437Name, int node) {
    LoggedCall call;
    call.node = node;
    call.name = cp437ToUtf8(cp437Name);
    call.location = "Anytown, ST";
    call.rate = "2400";
    call.baud = 2400;
    call.date = {2026, 12, 25};
    call.time = CivilTime{0, 0, 0, 21, 5};
    call.when = "2026-12-25T21:05:00+01:00";
    return callLogLine(call);
  };
  const std::string john = line("JOHN SMITH", 1);
  const std::string anne = line(
      "MARYANNE \x8E"
      "BERG",
      3);
  const std::string hand = "{\"written\":\"by hand\"}\n";
  // Torn before the name ended: what is left of it is no name.
  const std::string partial =
      "{\"node\":2,\"name\":\"MARY \xC3\x84"
      "BE\n";
  const std::string log = john + line(kMaryCp437, 2) + anne +
                          "{\"node\":2,\"name\":\"MARY \xC3\x84"
                          "BERG\",\"loc\n" +  // torn
                          partial +
                          hand +
                          line(
                              "mary \x8E"
                              "berg",
                              4) +
                          std::string(5000, 'x') + "\n" +
                          "{\"node\":1,\"name\":\"Mary \xC3\x84"
                          "berg\"";  // the last, torn
  writeFile(dir.at("CALLS.LOG"), log);
  EXPECT_EQ(forgetInCallLog(host, "CALLS.LOG",
                            "MARY \xC3\x84"
                            "BERG",
                            nullptr)
                .removed,
            4);
  ReplacedFile out(host, "NEW.LOG", true);
  const CallLogForgetting pass = forgetInCallLog(host, "CALLS.LOG",
                                                 "MARY \xC3\x84"
                                                 "BERG",
                                                 &out);
  out.commit();
  const std::string kept = john + anne + partial + hand + std::string(5000, 'x') + "\n";
  EXPECT_TRUE(readFile(dir.at("NEW.LOG")) == kept);
  EXPECT_EQ(pass.removed, 4);
  EXPECT_EQ(pass.kept, static_cast<std::int64_t>(kept.size()));
  EXPECT_EQ(forgetInCallLog(host, "NO.LOG", "JOHN SMITH", nullptr).removed, 0);
}

}  // namespace
}  // namespace kestrel
