#include "run/log_agreement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "callers/history_line.h"
#include "host/ascii_text.h"
#include "host/fake_host.h"
#include "host/run_failure.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;

// Calls named by one letter: A is the oldest, each next one a minute later
// on the node of its letter, on 1 January 2027 (Y and Z in 2026).
LoggedCall call(char letter) {
  LoggedCall c;
  const int n = letter - 'A';
  c.node = 1 + n % 4;
  c.name = std::string("CALLER ") + letter;
  c.location = "Somewhere, XX";
  c.rate = "2400";
  c.baud = 2400;
  c.date = letter >= 'Y' ? CivilTime{2026, 12, 31} : CivilTime{2027, 1, 1};
  c.time = CivilTime{0, 0, 0, 10, n};
  c.when = isoDate(c.date) + "T10:" + (n < 10 ? "0" : "") + std::to_string(n) + ":00+00:00";
  return c;
}

std::string line(char letter) {
  return historyLineOf(call(letter));
}

// The letters of stored lines, newest first.
std::string letters(const std::vector<std::string>& stored) {
  std::string out;
  for (const std::string& s : stored) out += storedCallerName(s).substr(7, 1);
  return out;
}

// The letters of the calls in log lines, oldest first.
std::string loggedLetters(const std::string& lines) {
  std::string out;
  for (std::size_t at = 0, nl; (nl = lines.find('\n', at)) != std::string::npos; at = nl + 1) {
    const auto c = parseCallLogLine(std::string_view(lines).substr(at, nl - at));
    out += c ? c->name.substr(7, 1) : "?";
  }
  return out;
}

struct Agreed {
  std::string stored;  ///< letters, newest first
  std::string toLog;   ///< letters, oldest first
  int putInSaveFile = 0;
};

// The log holds `log` (oldest first), the save file `stored` (newest
// first), the backlog `waiting` (oldest first); `fresh` is the run's new
// call, if any.
Agreed agree(const std::string& log, const std::string& stored, char fresh = 0,
             const std::string& waiting = "") {
  TempDir dir;
  FakeHost host(dir.path());
  std::string bytes;
  for (char c : log) bytes += callLogLine(call(c));
  testing::writeFile(dir.at("CALLS.LOG"), bytes);
  std::vector<std::string> lines;
  for (char c : stored) lines.push_back(line(c));
  std::vector<LoggedCall> backlog;
  for (char c : waiting) backlog.push_back(call(c));
  std::optional<NewCall> newCall;
  if (fresh) newCall = NewCall{line(fresh), call(fresh)};
  const LogAgreement a = agreeWithLog(host, "C:\\CALLS.LOG", lines, backlog, newCall);
  return {letters(a.stored), loggedLetters(a.toLog), a.putInSaveFile};
}

TEST(LogAgreementTest, EachGetsWhatItLacksOnceInItsPlace) {
  const struct {
    const char* what;
    const char* log;     // oldest first
    const char* stored;  // newest first
    char fresh;
    const char* waiting;  // the backlog, oldest first
    const char* storedAfter;
    const char* toLog;
  } cases[] = {
      {"they agree", "ABC", "CBA", 0, "", "CBA", ""},
      {"they agree, a new call", "ABC", "CBA", 'D', "", "CBA", "D"},
      {"a run killed after the log", "ABCX", "CBA", 'D', "", "XCBA", "D"},
      {"an older run killed after the log", "AXBC", "CBA", 'D', "", "CBXA", "D"},
      {"two such runs", "AXBYC", "CBA", 0, "", "CYBXA", ""},
      {"a call logged twice goes in once", "ABXXC", "CBA", 0, "", "CXBA", ""},
      {"the killed call run again", "ABD", "BA", 'D', "", "BA", ""},
      {"calls older than the save file's oldest stay out", "ZABC", "CBA", 0, "", "CBA", ""},
      {"no save file: nothing is restored", "ABC", "", 'D', "", "", "D"},
      {"a new log (rotated) gets the new call only", "", "CBA", 'D', "", "CBA", "D"},
      {"the backlog of an unwritable log", "AB", "DCBA", 'E', "CD", "DCBA", "CDE"},
      {"the backlog, a call not logged", "AB", "DCBA", 0, "CD", "DCBA", "CD"},
      {"a backlog appended before a kill", "ABCD", "DCBA", 'E', "CD", "DCBA", "E"},
      {"a call in the backlog twice, then run again", "AB", "DCBA", 'D', "CDD", "DCBA", "CD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Agreed a = agree(c.log, c.stored, c.fresh, c.waiting);
    EXPECT_EQ(a.stored, c.storedAfter);
    EXPECT_EQ(a.toLog, c.toLog);
    EXPECT_EQ(a.putInSaveFile,
              static_cast<int>(std::string(c.storedAfter).size() - std::string(c.stored).size()));
  }
}

// Two callers within one minute on one node are two calls for both files.
TEST(LogAgreementTest, TwoCallersInOneMinuteAreTwoCalls) {
  TempDir dir;
  FakeHost host(dir.path());
  LoggedCall second = call('A');
  second.name = "CALLER B";
  testing::writeFile(dir.at("CALLS.LOG"), callLogLine(call('A')) + callLogLine(second));
  const std::vector<std::string> stored = {line('A')};
  const LogAgreement a = agreeWithLog(host, "C:\\CALLS.LOG", stored, {}, std::nullopt);
  EXPECT_EQ(letters(a.stored), "BA");
  EXPECT_EQ(a.toLog, "");
}

// A call put into the save file from the log is the line its run wrote;
// byte 255 shows as a blank in the log, and the line and its entry still
// meet, so nothing goes into either file on every run.
TEST(LogAgreementTest, ALoggedCallIsTheLineItsRunWrote) {
  TempDir dir;
  FakeHost host(dir.path());
  LoggedCall local = call('X');
  local.rate = "LOCAL";
  local.baud = 0;
  local.name =
      "Z\xc3\xbc"
      "RICH \xe2\x98\xba";  // two glyphs of code page 437
  local.time.reset();
  local.when.reset();
  testing::writeFile(dir.at("CALLS.LOG"),
                     callLogLine(call('A')) + callLogLine(call('B')) + callLogLine(local));
  const std::vector<std::string> stored = {line('B'), line('A')};
  const LogAgreement put = agreeWithLog(host, "C:\\CALLS.LOG", stored, {}, std::nullopt);
  ASSERT_EQ(put.stored.size(), 3u);
  EXPECT_EQ(put.stored[0], composeHistoryLine({"01/01", "00:00", local.node, "LOCAL",
                                               padRight("Z\x81RICH \x01", kHistoryName.width),
                                               padRight("Somewhere, XX", 25)}));

  const std::string odd =
      std::string(historyColumns(line('B'), 1, kHistoryName.column - 1)) + "CALLER \xff";
  LoggedCall oddCall = call('B');
  oddCall.name = "CALLER  ";  // as the log keeps it
  testing::writeFile(dir.at("CALLS.LOG"), callLogLine(call('A')) + callLogLine(oddCall));
  const std::vector<std::string> withOdd = {odd, line('A')};
  const LogAgreement none = agreeWithLog(host, "C:\\CALLS.LOG", withOdd, {}, std::nullopt);
  EXPECT_EQ(none.putInSaveFile, 0);
  const std::optional<NewCall> again = NewCall{odd, oddCall};
  EXPECT_EQ(agreeWithLog(host, "C:\\CALLS.LOG", {}, {}, again).toLog, "");
}

TEST(LogAgreementTest, ALogThatCannotBeReadRaisesItsFailure) {
  TempDir dir;
  FakeHost host(dir.path());
  std::filesystem::create_directories(dir.at("CALLS.LOG"));
  const std::vector<std::string> stored = {line('A')};
  EXPECT_THROW(agreeWithLog(host, "C:\\CALLS.LOG", stored, {}, std::nullopt), RunFailure);
}

}  // namespace
}  // namespace kestrel
