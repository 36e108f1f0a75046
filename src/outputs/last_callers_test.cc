#include "outputs/last_callers.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callers/stored_call.h"
#include "outputs/last_callers_document.h"
#include "outputs/last_callers_page.h"
#include "outputs/last_callers_text.h"
#include "test_support.h"

namespace kestrel {
namespace {

constexpr char kBar = static_cast<char>(179);

std::string line(const std::string& date, const std::string& time, int node,
                 const std::string& rate, const std::string& name,
                 const std::string& location = "Anytown, ST") {
  auto pad = [](std::string s, std::size_t n, bool left) {
    while (s.size() < n) s = left ? " " + s : s + " ";
    return s;
  };
  std::string l = date + " " + time + " " + pad(std::to_string(node), 5, true) + " " +
                  pad(rate, 5, true) + " " + kBar + " " + pad(name, 25, false) + " " +
                  pad(location, 25, false);
  return l.substr(0, 79);
}

// The list of the first `count` dated calls, as a form shows it.
LastCallers listOf(const std::vector<DatedCall>& dated, int count, const std::string& updated) {
  LastCallers list;
  list.count = count;
  list.updated = updated;
  for (std::size_t i = 0; i < dated.size() && i < static_cast<std::size_t>(count); ++i)
    list.lines.push_back({"", dated[i]});
  return list;
}

/// Runs with the host in a time zone one hour east of UTC in winter.
class InBerlin : public ::testing::Test {
 protected:
  testing::TimeZoneForTest berlin_{"Europe/Berlin"};
};

TEST(StoredCallTest, ReadsTheFieldsOfBothLineForms) {
  auto c = readStoredCall(line("12/25", " 2:03pm", 3, "28800", "JOHN SMITH"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->month, 12);
  EXPECT_EQ(c->day, 25);
  EXPECT_EQ(c->minuteOfDay(), 14 * 60 + 3);
  EXPECT_EQ(c->node, 3);
  EXPECT_EQ(c->rate, "28800");
  EXPECT_EQ(c->name, "JOHN SMITH");
  EXPECT_EQ(c->location, "Anytown, ST");
  EXPECT_EQ(readStoredCall(line("01/01", "12:00am", 1, "LOCAL", "A"))->minuteOfDay(), 0);
  EXPECT_EQ(readStoredCall(line("01/01", "12:59pm", 1, "LOCAL", "A"))->minuteOfDay(), 779);
  c = readStoredCall(line("02/29", "00:00", 12, "LOCAL", "MARY ROE"));
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->hour);
  EXPECT_EQ(c->node, 12);
  EXPECT_EQ(c->rate, "LOCAL");
  EXPECT_EQ(c->name, "MARY ROE");
  for (const std::string& bad :
       {std::string("05/14"), line("13/01", " 1:00am", 1, "2400", "A"),
        line("02/30", " 1:00am", 1, "2400", "A"), line("01/01", "13:00am", 1, "2400", "A"),
        line("01/01", " 1:00xm", 1, "2400", "A"), line("01/01", " 1:00am", 0, "2400", "A"),
        std::string("01/01  1:00am     1  2400 | A")})
    EXPECT_FALSE(readStoredCall(bad)) << bad;
}

std::vector<StoredCall> stored(const std::vector<std::string>& lines) {
  std::vector<StoredCall> calls;
  for (const std::string& l : lines) calls.push_back(*readStoredCall(l));
  return calls;
}

TEST_F(InBerlin, YearsComeFromTheLogOrGoBackAsMonthAndDayGoUp) {
  const auto calls = stored({
      line("01/02", " 9:00am", 1, "2400", "A"),
      line("12/31", "11:00pm", 2, "2400", "B"),
      line("12/31", "10:00pm", 1, "2400", "C"),
      line("03/01", "10:00pm", 1, "2400", "D"),
      line("02/29", "00:00", 1, "2400", "E"),
      line("06/01", " 1:00pm", 3, "TELNT", "F"),
  });
  LoggedCall f;
  f.node = 3, f.name = "F", f.rate = "TELNT", f.baud = 38400, f.date = {2023, 6, 1};
  f.time = CivilTime{0, 0, 0, 13, 0};
  f.when = "2023-06-01T13:00:00+02:00";
  LoggedCall other = f;
  other.name = "NOT IN THE HISTORY";
  const std::vector<LoggedCall> logged = {other, f};
  const auto dated = datedCalls(calls, {2027, 1, 3}, logged);
  ASSERT_EQ(dated.size(), 6u);
  const int years[] = {2027, 2026, 2026, 2026, 2024, 2023};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dated[i].call.date.year, years[i]) << i;
  EXPECT_TRUE(dated[0].yearInferred);
  EXPECT_FALSE(dated[5].yearInferred);
  EXPECT_TRUE(dated[5].baudKnown);
  EXPECT_EQ(dated[5].call.baud, 38400);
  EXPECT_EQ(dated[0].call.when, "2027-01-02T09:00:00+01:00");
  EXPECT_EQ(dated[5].call.when, "2023-06-01T13:00:00+02:00");
  EXPECT_FALSE(dated[4].call.when);  // no made-up midnight
}

TEST_F(InBerlin, TheJsonDocumentListsTheNewestCalls) {
  const auto calls = stored({line("12/25", " 2:03pm", 3, "TELNT", "JOHN \"JJ\" SMITH"),
                             line("12/24", "00:00", 1, "LOCAL", "SYSOP")});
  const std::string doc = lastCallersDocument(
      "The \x01 Board",
      listOf(datedCalls(calls, {2026, 12, 25}, {}), 1, "2026-12-25T14:05:00+01:00"));
  EXPECT_EQ(doc,
            "{\"schema\":\"kestrel-last-callers/1\",\"bbs\":\"The ☺ Board\","
            "\"updated\":\"2026-12-25T14:05:00+01:00\",\"count\":1,\"calls\":[\n"
            "{\"node\":3,\"name\":\"JOHN \\\"JJ\\\" SMITH\",\"location\":\"Anytown, ST\","
            "\"rate\":\"TELNT\",\"baud\":null,\"date\":\"2026-12-25\",\"time\":\"14:03\","
            "\"when\":\"2026-12-25T14:03:00+01:00\",\"dateInferred\":true}\n]}\n");
  const std::string both =
      lastCallersDocument("B", listOf(datedCalls(calls, {2026, 12, 25}, {}), 300, "x"));
  EXPECT_NE(both.find("\"date\":\"2026-12-24\",\"time\":null,\"when\":null"), std::string::npos);
  EXPECT_EQ(lastCallersDocument("B", listOf({}, 300, "x")),
            "{\"schema\":\"kestrel-last-callers/1\",\"bbs\":\"B\",\"updated\":\"x\",\"count\":0,"
            "\"calls\":[]}\n");
}

TEST_F(InBerlin, ThePageIsATableOfTheCallsInTheBulletinsColours) {
  const auto calls = stored(
      {line("12/25", " 2:03pm", 3, "28800", "<B>&"), line("12/24", "00:00", 1, "LOCAL", "SYSOP")});
  OutputSpec settings;
  settings.showNode = true;
  settings.count = 20;
  const std::string page = lastCallersPage(
      settings, "Kestrel's <Nest>",
      listOf(datedCalls(calls, {2026, 12, 25}, {}), 20, "2026-12-25T14:05:00+01:00"));
  for (const char* part : {
           "<!doctype html>\n<html lang=\"en\">",
           "<meta charset=\"utf-8\">",
           "<title>Kestrel&#39;s &lt;Nest&gt; \u2014 Last 20 callers</title>",
           "--pc-12: #ff5555;",
           "<caption class=\"c0E\">Last 20 callers</caption>",
           "<th scope=\"col\">Date</th><th scope=\"col\">Time</th>"
           "<th scope=\"col\" class=\"rate\">Node</th>",
           "<tr><td class=\"c0F\"><time datetime=\"2026-12-25\">12/25/2026</time></td>"
           "<td class=\"c0B\"><time datetime=\"2026-12-25T14:03:00+01:00\">2:03pm</time></td>"
           "<td class=\"c0F rate\">3</td><td class=\"c0B rate\">28800</td>"
           "<td class=\"c0B bar\">&lt;B&gt;&amp;</td><td class=\"c0B\">Anytown, ST</td></tr>",
           "<td class=\"c0B\">\u2014</td>",
       })
    EXPECT_NE(page.find(part), std::string::npos) << part;
  for (const char* never : {"<script", "http:", "https:", "url(", "@import"})
    EXPECT_EQ(page.find(never), std::string::npos) << never;
  settings.showNode = false;
  const std::string noNode =
      lastCallersPage(settings, "B", listOf(datedCalls(calls, {2026, 12, 25}, {}), 20, "x"));
  EXPECT_EQ(noNode.find(">Node<"), std::string::npos);
  EXPECT_NE(noNode.find("<td class=\"c0F rate\">28800</td>"), std::string::npos);
}

// A line of the save file that holds no call (one edited by hand) is a
// line of the list for the bulletin and the page alike, so both show as
// many lines under /COUNT=; the document, which lists calls, leaves it out.
TEST_F(InBerlin, ALineThatIsNoCallIsShownByTheBulletinAndThePageAlike) {
  CallerHistory history{};
  history[0] = line("12/25", " 2:03pm", 3, "2400", "A");
  history[1] = "   ** the board moved to a new number **";
  history[2] = line("12/24", " 1:00pm", 1, "2400", "B");
  OutputSpec settings;
  settings.count = 2;
  const LastCallers list = lastCallers(settings, history, {2026, 12, 25}, "now", {});
  ASSERT_EQ(list.lines.size(), 2u);
  EXPECT_TRUE(list.lines[0].call);
  EXPECT_FALSE(list.lines[1].call);
  const std::string page = lastCallersPage(settings, "B", list);
  EXPECT_NE(page.find("<tr><td colspan=\"5\" class=\"c0B\">** the board moved to a new "
                      "number **</td></tr>\n</tbody>"),
            std::string::npos)
      << page;
  const std::string doc = lastCallersDocument("B", list);
  EXPECT_NE(doc.find("\"count\":1,"), std::string::npos) << doc;
  EXPECT_EQ(doc.find("moved"), std::string::npos) << doc;
}

// Byte 255, the code page's no-break space, is U+00A0 in the page and the
// document, as in the call log, not a blank that a page's white space eats.
TEST_F(InBerlin, ANoBreakSpaceOfANameStaysOne) {
  CallerHistory history{};
  history[0] = line("12/25", " 2:03pm", 3, "2400",
                    "JOHN\xFF\xFF"
                    "DOE");
  const LastCallers list = lastCallers(OutputSpec{}, history, {2026, 12, 25}, "now", {});
  EXPECT_NE(lastCallersPage(OutputSpec{}, "B", list).find(">JOHN\u00A0\u00A0DOE</td>"),
            std::string::npos);
  const std::string doc = lastCallersDocument("B\xFF", list);
  EXPECT_NE(doc.find("\"name\":\"JOHN\u00A0\u00A0DOE\""), std::string::npos) << doc;
  EXPECT_NE(doc.find("\"bbs\":\"B\u00A0\""), std::string::npos) << doc;
}

std::vector<std::string> shownNames(const std::vector<std::string>& lines, int minutes,
                                    CivilTime today) {
  CallerHistory history{};
  for (std::size_t i = 0; i < lines.size(); ++i) history[i] = lines[i];
  OutputSpec settings;
  settings.collapseMinutes = minutes;
  std::vector<std::string> names;
  for (const ListedLine& l : lastCallers(settings, history, today, "now", {}).lines)
    names.push_back(l.call ? l.call->call.name : std::string(l.line));
  return names;
}

TEST(CollapseTest, RepeatedCallsWithinTheWindowShowOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int minutes;
    std::vector<std::string> shown;
  } cases[] = {
      {"a run of calls keeps its newest",
       {line("05/14", "10:40pm", 1, "2400", "A"), line("05/14", "10:20pm", 1, "2400", "A"),
        line("05/14", "10:00pm", 1, "2400", "A")},
       30,
       {"A"}},
      {"a gap as wide as the window splits the run",
       {line("05/14", "10:30pm", 1, "2400", "A"), line("05/14", "10:00pm", 1, "2400", "A")},
       30,
       {"A", "A"}},
      {"other callers between do not matter; nodes do not either",
       {line("05/14", "10:20pm", 2, "2400", "A"), line("05/14", "10:10pm", 1, "2400", "B"),
        line("05/14", "10:00pm", 1, "2400", "A")},
       30,
       {"A", "B"}},
      {"across midnight",
       {line("05/15", "12:05am", 1, "2400", "A"), line("05/14", "11:50pm", 1, "2400", "A")},
       30,
       {"A"}},
      {"across a year's end",
       {line("01/01", "12:10am", 1, "2400", "A"), line("12/31", "11:55pm", 1, "2400", "A")},
       30,
       {"A"}},
      {"a day apart is no repeat for a window of an hour",
       {line("05/15", "10:00pm", 1, "2400", "A"), line("05/14", "10:00pm", 1, "2400", "A")},
       60,
       {"A", "A"}},
      {"a time not known is always shown",
       {line("05/14", "10:10pm", 1, "2400", "A"), line("05/14", "00:00", 1, "2400", "A"),
        line("05/14", "10:00pm", 1, "2400", "A")},
       30,
       {"A", "A"}},
      {"a line in no known layout stays",
       {line("05/14", "10:10pm", 1, "2400", "A"), "05/14 hand-written line",
        line("05/14", "10:00pm", 1, "2400", "A")},
       30,
       {"A", "05/14 hand-written line"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shownNames(c.lines, c.minutes, {2027, 1, 1}), c.shown) << c.what;
}

// A bulletin paints each caller line in runs of colour at fixed columns. A
// line shorter than the layout (one edited by hand, a time shown as
// "00:00") keeps every run's colour code, its runs cut where the line ends,
// and the lines of a form follow one another, each ended with CR LF.
TEST(CallerLinesTest, EachFormPaintsTheRunsOfAnyLine) {
  const std::string call = line("12/25", " 2:03pm", 3, "2400", "Ann", "Here");
  const std::vector<std::string_view> lines = {call, "   ** moved **", "12/25 00:00", "1"};
  struct Case {
    bool color, showNode;
    std::string text;
  };
  const std::string b(1, kBar);
  const std::vector<Case> cases = {
      {false, true, call + "\r\n   ** moved **\r\n12/25 00:00\r\n1\r\n"},
      {false, false,
       "12/25  2:03pm   2400 " + b + " Ann" + std::string(23, ' ') + "Here" + std::string(21, ' ') +
           "\r\n   ** moved **\r\n12/25 00:00\r\n1\r\n"},
      {true, true,
       "@0F@12/25 @0B@ 2:03pm  @0F@   3 @0B@ 2400 @0C@" + b + " @0B@Ann" + std::string(23, ' ') +
           "Here" + std::string(21, ' ') +
           "\r\n@0F@   ** @0B@moved **@0F@@0B@@0C@@0B@\r\n@0F@12/25 @0B@00:00@0F@@0B@@0C@@0B@\r\n"
           "@0F@1@0B@@0F@@0B@@0C@@0B@\r\n"},
      {true, false,
       "@0F@12/25 @0B@ 2:03pm  @0F@ 2400 @0C@" + b + " @0B@Ann" + std::string(23, ' ') + "Here" +
           std::string(21, ' ') +
           "\r\n@0F@   ** @0B@moved **@0F@@0C@@0B@\r\n@0F@12/25 @0B@00:00@0F@@0C@@0B@\r\n"
           "@0F@1@0B@@0F@@0C@@0B@\r\n"},
  };
  for (const Case& c : cases) {
    OutputSpec form;
    form.color = c.color;
    form.showNode = c.showNode;
    const CallerLines painted(form, lines);
    EXPECT_EQ(painted.text, c.text) << "colour " << c.color << ", node " << c.showNode;
    const std::size_t secondEnd = c.text.find("\r\n", c.text.find("\r\n") + 2) + 2;
    EXPECT_EQ(painted.first(2), c.text.substr(0, secondEnd));
    EXPECT_EQ(painted.first(9), c.text);
    EXPECT_EQ(painted.first(0), "");
  }
}

}  // namespace
}  // namespace kestrel
