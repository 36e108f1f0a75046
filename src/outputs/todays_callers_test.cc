#include "outputs/todays_callers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/fake_host.h"
#include "outputs/output_bytes.h"
#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::writeFile;

/// Runs with the host's clock in Berlin, which changes to summer time on
/// 28 March 2027 (02:00 becomes 03:00) and back on 25 October 2026 (03:00
/// becomes 02:00).
class TodayInBerlin : public ::testing::Test {
 protected:
  testing::TimeZoneForTest berlin_{"Europe/Berlin"};

  /// A call of the log at a local date and time, its offset the host's then.
  static LoggedCall call(const std::string& name, CivilTime at) {
    LoggedCall c;
    c.node = 1;
    c.name = name;
    c.location = "Anytown, ST";
    c.rate = "2400";
    c.baud = 2400;
    c.date = {at.year, at.month, at.day};
    c.time = at;
    c.when = localRfc3339Text(at);
    return c;
  }

  /// The bytes of the board's /TODAY output `switches` with the clock at
  /// `now` and these calls in the log, oldest first.
  std::string today(const std::string& switches, CivilTime now,
                    const std::vector<LoggedCall>& log) {
    std::string text;
    for (const LoggedCall& c : log) text += callLogLine(c);
    writeFile(dir.at("CALLS.LOG"), text);
    FakeHost host(dir.path());
    host.setEnv("KESTREL_DRIVE_C", dir.path());
    host.setLocalTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
    Config config;
    config.bbsName = "Day Board";
    config.callLogPath = "C:\\CALLS.LOG";
    config.outputs[1] = "C:\\TODAY.TXT " + switches;
    config.outputCount = 1;
    const CallerHistory history{};
    const std::vector<OutputEntry> entries = outputEntries(config);
    OutputSources sources(host, config, history, entries);
    return outputBytes(entries[1], config, sources);
  }

  TempDir dir;
};

// The names a day of the document lists, in its order.
std::vector<std::string> namesOf(const std::string& doc, const std::string& day) {
  const std::size_t from = doc.find("\"" + day + "\":{");
  const std::string part = doc.substr(from, doc.find("]}", from) - from);
  std::vector<std::string> names;
  const std::regex name("\"name\":\"([^\"]*)\"");
  for (auto m = std::sregex_iterator(part.begin(), part.end(), name); m != std::sregex_iterator();
       ++m)
    names.push_back((*m)[1]);
  return names;
}

// Today and yesterday are the host's local dates, whatever the hours between
// them: right at midnight, and on the days a clock change makes 23 or 25
// hours long.
TEST_F(TodayInBerlin, TodayAndYesterdayAreLocalDatesAcrossMidnightAndClockChanges) {
  std::vector<LoggedCall> december = {call("TWO DAYS AGO", {2026, 12, 23, 23, 59}),
                                      call("LATE", {2026, 12, 24, 23, 59}),
                                      call("EARLY", {2026, 12, 25, 0, 0})};
  std::vector<LoggedCall> noon = december;
  noon.push_back(call("NOON", {2026, 12, 25, 12, 0}));
  const std::vector<LoggedCall> spring = {
      call("SATURDAY", {2027, 3, 27, 23, 30}), call("BEFORE THE CHANGE", {2027, 3, 28, 1, 59}),
      call("AFTER THE CHANGE", {2027, 3, 28, 3, 0}), call("MONDAY", {2027, 3, 29, 0, 10})};
  const std::vector<LoggedCall> autumn = {
      call("SATURDAY", {2026, 10, 24, 23, 0}), call("SUMMER TIME", {2026, 10, 25, 1, 30}),
      call("WINTER TIME", {2026, 10, 25, 4, 0}), call("LAST OF SUNDAY", {2026, 10, 25, 23, 59})};
  struct Case {
    const char* what;
    CivilTime now;
    const std::vector<LoggedCall>* log;
    std::vector<std::string> today, yesterday;
  } cases[] = {
      {"at 23:59:59", {2026, 12, 24, 23, 59, 59}, &december, {"LATE"}, {"TWO DAYS AGO"}},
      {"at 00:00:00", {2026, 12, 25, 0, 0, 0}, &december, {"EARLY"}, {"LATE"}},
      {"at noon", {2026, 12, 25, 12, 30, 0}, &noon, {"NOON", "EARLY"}, {"LATE"}},
      {"the day after a 23-hour day, just after midnight",
       {2027, 3, 29, 0, 30, 0},
       &spring,
       {"MONDAY"},
       {"AFTER THE CHANGE", "BEFORE THE CHANGE"}},
      {"a 23-hour day, after the change",
       {2027, 3, 28, 3, 5, 0},
       &spring,
       {"AFTER THE CHANGE", "BEFORE THE CHANGE"},
       {"SATURDAY"}},
      {"the end of a 25-hour day",
       {2026, 10, 25, 23, 59, 59},
       &autumn,
       {"LAST OF SUNDAY", "WINTER TIME", "SUMMER TIME"},
       {"SATURDAY"}},
      {"the day after a 25-hour day",
       {2026, 10, 26, 0, 0, 30},
       &autumn,
       {},
       {"LAST OF SUNDAY", "WINTER TIME", "SUMMER TIME"}},
  };
  for (const Case& c : cases) {
    const std::string doc = today("/TODAY /JSON", c.now, *c.log);
    EXPECT_EQ(namesOf(doc, "today"), c.today) << c.what << "\n" << doc;
    EXPECT_EQ(namesOf(doc, "yesterday"), c.yesterday) << c.what << "\n" << doc;
  }
  // Each call keeps the offset its own time had.
  const std::string doc = today("/TODAY /JSON", {2026, 10, 25, 23, 59, 59}, autumn);
  EXPECT_NE(doc.find("\"when\":\"2026-10-25T01:30:00+02:00\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("\"when\":\"2026-10-25T04:00:00+01:00\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("\"updated\":\"2026-10-25T23:59:00+01:00\""), std::string::npos) << doc;
}

// The bulletin takes the switches of every bulletin: its lines are those of
// the last callers' bulletin, a day's title above each day, /COUNT= a day.
TEST_F(TodayInBerlin, TheBulletinListsEachDayInTheLastCallersColumns) {
  const std::vector<LoggedCall> log = {call("ANN", {2026, 12, 24, 21, 5}),
                                       call("BOB", {2026, 12, 25, 9, 5}),
                                       call("CY", {2026, 12, 25, 10, 15})};
  const std::string text = today("/TODAY /SHOWNODE /COUNT=1", {2026, 12, 25, 11, 0, 0}, log);
  const std::string box = std::string(34, ' ') + "\xC9" + std::string(11, '\xCD') + "\xBB";
  EXPECT_EQ(
      text,
      testing::crlfLines({
          "",
          box,
          std::string(34, ' ') + "\xBA Day Board \xBA",
          std::string(34, ' ') + "\xC8" + std::string(11, '\xCD') + "\xBC",
          " ",
          " TODAY, 12/25/2026: 1 CALL",
          " Date   Time   Node  Baud   Caller                    From",
          std::string(79, '\xCD'),
          "12/25 10:15am     1  2400 \xB3 CY                        Anytown, ST              ",
          " ",
          " YESTERDAY, 12/24/2026: 1 CALL",
          " Date   Time   Node  Baud   Caller                    From",
          std::string(79, '\xCD'),
          "12/24  9:05pm     1  2400 \xB3 ANN                       Anytown, ST              ",
          " ",
          "<EOF>",
      }));
  const std::string page = today("/TODAY /HTML", {2026, 12, 25, 11, 0, 0}, log);
  for (const char* part : {"<html lang=\"en\" class=\"kestrel-todays-callers\">",
                           ">Today, 2026-12-25: 2 calls</caption>",
                           ">Yesterday, 2026-12-24: 1 call</caption>", ">CY</td>", ">ANN</td>"})
    EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
}

}  // namespace
}  // namespace kestrel
