#include "outputs/stats_bulletin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "outputs/output_spec.h"
#include "outputs/stats_web.h"

namespace kestrel {
namespace {

// A call of the log on `date` at `hour`:`minute` (no time for an hour of -1).
LoggedCall counted(const CivilTime& date, int hour, int minute, int node) {
  LoggedCall c;
  c.date = date;
  if (hour >= 0) c.time = CivilTime{0, 0, 0, hour, minute};
  c.node = node;
  return c;
}

// The bulletin's lines, each turned into UTF-8 to be read here; the bytes
// between them must be exactly CR LF, the last line's too.
std::vector<std::string> bulletinLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no CR LF";
      break;
    }
    const std::string line = bytes.substr(at, end - at);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    lines.push_back(cp437ToUtf8(line));
    at = end + 2;
  }
  return lines;
}

// Over the turn of the year: 2027-01-02 is a Saturday, the period the last
// 7 days, and one call in the day chart lies before the period.
UsageCounts turnOfTheYear() {
  UsageCounts counts = emptyCounts({2027, 1, 2}, 7);
  struct At {
    CivilTime date;
    int hour, minute, node;
  };
  for (const At& at : std::vector<At>{{{2026, 12, 31}, 23, 50, 1},
                                      {{2027, 1, 1}, 0, 5, 2},
                                      {{2027, 1, 1}, 0, 40, 1},
                                      {{2027, 1, 2}, 18, 15, 3},
                                      {{2027, 1, 2}, 18, 30, 1},
                                      {{2026, 12, 20}, 10, 0, 1}}) {
    LoggedCall c;
    c.date = at.date;
    c.time = CivilTime{0, 0, 0, at.hour, at.minute};
    c.node = at.node;
    countCall(counts, c);
  }
  counts.readWholeLog = true;
  return counts;
}

// A log that begins within the period, twelve nodes and more, and a call
// whose record held no valid time.
UsageCounts sinceTheLogBegan() {
  UsageCounts counts = emptyCounts({2026, 12, 25}, 30);
  for (int node = 1; node <= 12; ++node)
    for (int k = 0; k < node; ++k)
      countCall(counts, counted({2026, 12, 20 + k % 6}, (node * 5 + k) % 24, 0, node));
  countCall(counts, counted({2026, 12, 25}, -1, -1, 100));
  counts.readWholeLog = true;
  return counts;
}

OutputSpec switches(bool color, bool clearScreen, bool showNode) {
  OutputSpec s;
  s.color = color;
  s.clearScreen = clearScreen;
  s.showNode = showNode;
  s.content = OutputContent::Stats;
  return s;
}

TEST(StatsBulletinTest, ExactLinesForEachLogAndSwitches) {
  struct Case {
    std::string name;
    OutputSpec settings;
    UsageCounts counts;
    std::vector<std::string> lines;
  };
  UsageCounts empty = emptyCounts({2026, 12, 25}, 30);
  empty.readWholeLog = true;
  const std::vector<Case> cases = {
      {"the turn of the year",
       switches(false, false, false),
       turnOfTheYear(),
       {
           "",
           "                              ╔═══════════════════╗",
           "                              ║ The Example Board ║",
           "                              ╚═══════════════════╝",
           " ",
           "  CALLS BY HOUR OF THE DAY (%), LAST 7 DAYS",
           "   40                                                    40",
           "   ██                                                    ██",
           "   ██                                                    ██             20",
           "   ██                                                    ██             ▄▄",
           "   ██                                                    ██             ██",
           "   ██  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0 ██  0  0  0  0 ██",
           "   00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23",
           " ",
           "  CALLS PER DAY, LAST 14 DAYS                               TOTALS",
           "                                                    2   2   In 7 days         5",
           "                                                   ██  ██   Today             2",
           "    1                                           1  ██  ██   Busiest hour  00:00",
           "   ██                                          ██  ██  ██   Quietest hour 01:00",
           "   ██   0   0   0   0   0   0   0   0   0   0  ██  ██  ██",
           "   20  21  22  23  24  25  26  27  28  29  30  31   1   2",
           "   Su  Mo  Tu  We  Th  Fr  Sa  Su  Mo  Tu  We  Th  Fr  Sa",
       }},
      {"the same with /CLS /COLOR /SHOWNODE",
       switches(true, true, true),
       turnOfTheYear(),
       {
           "@CLS@",
           "@07@                              @1F@╔═══════════════════╗@07@",
           "@07@                              @1F@║ The Example Board ║@07@",
           "@07@                              @1F@╚═══════════════════╝@07@",
           " ",
           "  @0E@CALLS BY HOUR OF THE DAY (%), LAST 7 DAYS",
           "   @0F@40                                                    40",
           "   @0B@██                                                    ██",
           "   @0B@██                                                    ██             @0F@20",
           "   @0B@██                                                    ██             ▄▄",
           "   @0B@██                                                    ██             ██",
           "   @0B@██  @0F@0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0 @0B@██  @0F@0  0  0  "
           "0 @0B@██",
           "   @07@00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23",
           " ",
           "  @0E@CALLS PER DAY, LAST 14 DAYS                               TOTALS",
           "                                                    @0F@2   2   @0B@In 7 days         "
           "@0F@5",
           "                                                   @0A@██  ██   @0B@Today             "
           "@0F@2",
           "    @0F@1                                           1  @0A@██  ██   @0B@Busiest hour  "
           "@0F@00:00",
           "   @0A@██                                          ██  ██  ██   @0B@Quietest hour "
           "@0F@01:00",
           "   @0A@██   @0F@0   0   0   0   0   0   0   0   0   0  @0A@██  ██  ██",
           "   @07@20  21  22  23  24  25  26  27  28  29  30  31   1   @0F@2",
           "   @07@Su  Mo  Tu  We  Th  Fr  Sa  Su  Mo  Tu  We  Th  Fr  @0F@Sa",
           " ",
           "  @0E@CALLS PER NODE  @0F@#1:3  #2:1  #3:1",
       }},
      {"an empty log",
       switches(false, false, false),
       empty,
       {
           "",
           "                              ╔═══════════════════╗",
           "                              ║ The Example Board ║",
           "                              ╚═══════════════════╝",
           " ",
           "  CALLS BY HOUR OF THE DAY (%), LAST 30 DAYS",
           " ",
           " ",
           " ",
           " ",
           " ",
           "    0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0",
           "   00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23",
           " ",
           "  CALLS PER DAY, LAST 14 DAYS                               TOTALS",
           "                                                            In 30 days        0",
           "                                                            Today             0",
           "                                                            Busiest hour      -",
           "                                                            Quietest hour     -",
           "    0   0   0   0   0   0   0   0   0   0   0   0   0   0",
           "   12  13  14  15  16  17  18  19  20  21  22  23  24  25",
           "   Sa  Su  Mo  Tu  We  Th  Fr  Sa  Su  Mo  Tu  We  Th  Fr",
       }},
      {"a log younger than the period, with /SHOWNODE",
       switches(false, false, true),
       sinceTheLogBegan(),
       {
           "",
           "                              ╔═══════════════════╗",
           "                              ║ The Example Board ║",
           "                              ╚═══════════════════╝",
           " ",
           "  CALLS BY HOUR OF THE DAY (%), LAST 30 DAYS, since 2026-12-20",
           "                                     6              6  6",
           "                   5              5 ██           5 ██ ██           5  5  5",
           "          4  4  4 ██     4  4  4 ██ ██  4  4  4 ██ ██ ██        4 ██ ██ ██",
           "       3 ██ ██ ██ ██  3 ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██  3  3 ██ ██ ██ ██",
           "    1 ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██",
           "   ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██ ██",
           "   00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23",
           " ",
           "  CALLS PER DAY, LAST 14 DAYS                               TOTALS",
           "                                   18  16                   In 30 days       79",
           "                                   ██  ▄▄  14  12           Today             9",
           "                                   ██  ██  ██  ▄▄  10   9   Busiest hour  11:00",
           "                                   ██  ██  ██  ██  ██  ██   Quietest hour 00:00",
           "    0   0   0   0   0   0   0   0  ██  ██  ██  ██  ██  ██   Time unknown      1",
           "   12  13  14  15  16  17  18  19  20  21  22  23  24  25",
           "   Sa  Su  Mo  Tu  We  Th  Fr  Sa  Su  Mo  Tu  We  Th  Fr",
           " ",
           "  CALLS PER NODE  #1:1  #2:2  #3:3  #4:4  #5:5  #6:6  #7:7  #8:8  others:43",
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = statsBulletinText(c.settings, "The Example Board", c.counts);
    EXPECT_EQ(bulletinLines(bytes), c.lines);
  }
  // Without /CLS and /COLOR the bulletin holds no control byte but CR LF
  // and no "@", and its first line is empty.
  const std::string plain =
      statsBulletinText(switches(false, false, true), "The Example Board", turnOfTheYear());
  EXPECT_EQ(plain.find('@'), std::string::npos);
  EXPECT_EQ(plain.substr(0, 2), "\r\n");
  EXPECT_EQ(statsBulletinText(switches(false, true, false), "B", empty).substr(0, 3), "\f\r\n");
}

TEST(StatsBulletinTest, FitsTheScreenWhateverTheCounts) {
  UsageCounts counts = emptyCounts({2026, 12, 25}, 3660);
  for (int node = 1; node <= kMaxNode; ++node)
    for (int k = 0; k < 40; ++k)
      countCall(counts, counted({2026, 12, 12 + k % 14}, k % 24, 0, node));
  for (int k = 0; k < 200000; ++k) countCall(counts, counted({2026, 12, 25}, 20, 0, 7));
  for (const bool color : {false, true}) {
    const auto lines =
        bulletinLines(statsBulletinText(switches(color, true, true), std::string(75, 'N'), counts));
    EXPECT_LE(lines.size(), 24u);
    std::string all;
    for (std::string line : lines) {
      // Colour codes take no place on the caller's screen.
      for (std::size_t at; (at = line.find('@')) != std::string::npos;) line.erase(at, 4);
      // Each glyph of code page 437 is one cell: count UTF-8 lead bytes.
      std::size_t cells = 0;
      for (const unsigned char b : line) cells += (b & 0xC0) != 0x80;
      EXPECT_LE(cells, 80u) << line;
      all += line + "\n";
    }
    EXPECT_NE(all.find("200k"), std::string::npos);  // today's count, shortened
    EXPECT_NE(all.find("others:"), std::string::npos);
  }
}

TEST(StatsBulletinTest, StatsAndDaysSwitchesOfAWriteLine) {
  struct Case {
    std::string entry;
    bool stats;
    int days;
  };
  for (const Case& c : std::vector<Case>{{"C:\\S.TXT /STATS", true, 30},
                                         {"C:\\S.TXT /stats /days=7", true, 7},
                                         {"C:\\S.TXT /STATS/DAYS=365/COLOR", true, 365},
                                         {"C:\\S.TXT /STATS /DAYS=0", true, 30},
                                         {"C:\\S.TXT /STATS /DAYS=3661", true, 30},
                                         {"C:\\S.TXT /STATS /DAYS=2.5", true, 2},
                                         {"C:\\S.TXT/STATS", false, 30},
                                         {"C:\\S.TXT /COUNT=7", false, 30}}) {
    SCOPED_TRACE(c.entry);
    const OutputSpec s = outputSpecFor(c.entry, 1);
    EXPECT_EQ(s.content == OutputContent::Stats, c.stats);
    EXPECT_EQ(s.days, c.days);
  }
}

}  // namespace
}  // namespace kestrel

namespace kestrel {
namespace {

// The page's sentences count calls in words a caller reads: one call is
// "1 call", never "1 calls".
TEST(StatsPageTest, CountsReadAsWords) {
  UsageCounts one = emptyCounts({2026, 12, 25}, 30);
  countCall(one, counted({2026, 12, 21}, 21, 5, 1));
  one.readWholeLog = true;
  const std::string page = statsPageText("Board", one, "2026-12-21T21:05:00+00:00");
  EXPECT_NE(page.find(": 1 call.</p>"), std::string::npos) << page;
  EXPECT_NE(page.find("1 call of a known time"), std::string::npos);
  EXPECT_EQ(page.find("1 calls"), std::string::npos);
  countCall(one, counted({2026, 12, 21}, 22, 5, 1));
  EXPECT_NE(statsPageText("Board", one, "").find(": 2 calls.</p>"), std::string::npos);
}

// The totals and the chart's description name every quietest hour, not
// the first of them: with calls at 21:00 and 22:00 only, 22 hours had none.
TEST(StatsPageTest, TheQuietestHoursAreSaidAsTheyAre) {
  UsageCounts counts = emptyCounts({2026, 12, 25}, 30);
  countCall(counts, counted({2026, 12, 21}, 21, 5, 1));
  countCall(counts, counted({2026, 12, 21}, 22, 5, 1));
  counts.readWholeLog = true;
  const std::string page = statsPageText("Board", counts, "");
  EXPECT_NE(page.find("<th scope=\"row\">Quietest hours</th><td>no calls at 22 hours</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("quietest hours no calls at 22 hours."), std::string::npos);
  EXPECT_EQ(page.find("Quietest hour</th><td>00:00"), std::string::npos);

  countCall(counts, counted({2026, 12, 22}, 0, 5, 1));  // 21 hours without a call now
  for (int h = 1; h < kHoursPerDay; ++h)
    if (h != 7) countCall(counts, counted({2026, 12, 22}, h, 5, 1));
  const std::string one = statsPageText("Board", counts, "");
  EXPECT_NE(one.find("<th scope=\"row\">Quietest hour</th><td>07:00</td>"), std::string::npos)
      << one;
  EXPECT_NE(one.find("quietest hour 07:00 with 0 calls."), std::string::npos);
}

}  // namespace
}  // namespace kestrel
