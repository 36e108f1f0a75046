/*
 * Checks the display forms of a call against fixed texts, and the dates also against the calendar
 * of std::chrono. The later tests start from sampleRecord, change single fields, and check where
 * each one lands in the history line and that the line stays whole when read back.
 */
#include "callers/caller_format.h"
#include "host/ascii_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "host/text_lines.h"

namespace kestrel {
namespace {

TEST(CallerFormatTest, MonthLengthsComeFromTheList) {
  EXPECT_EQ(kMonthLengths, (std::array<int, 12>{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}));
}

// 32767 and 32768 lie on either side of the signed 16-bit limit, 36889 is the last day of a leap
// year, and 65535 is the largest count.
TEST(CallerFormatTest, CallDates) {
  const struct {
    std::uint16_t days;
    const char* text;
  } cases[] = {
      {0, "01/01/00"},     {32767, "09/18/89"}, {32768, "09/19/89"},
      {36583, "02/29/00"}, {36889, "12/31/00"}, {65535, "06/06/79"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatCallDate(c.days), c.text) << c.days;
}

// Runs through all 65,536 day counts, with day 0 as 1 January 1900. ASSERT stops at the first
// wrong one instead of reporting thousands.
TEST(CallerFormatTest, EveryDayCountMatchesTheCalendar) {
  using namespace std::chrono;
  const sys_days base = year{1900} / January / 1;
  for (int n = 0; n <= 65535; ++n) {
    const year_month_day ymd{base + days{n}};
    char expected[16];
    std::snprintf(expected, sizeof expected, "%02u/%02u/%02d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()) % 100);
    const std::string got = formatCallDate(static_cast<std::uint16_t>(n));
    ASSERT_EQ(got, expected) << "day count " << n;
    ASSERT_EQ(daysInMonth(2, static_cast<int>(ymd.year())), ymd.year().is_leap() ? 29 : 28)
        << "day count " << n;
  }
}

// Seconds are dropped, so 59 still shows 12:00am. The cases take both sides of noon and of the
// valid range, 0 to 86,399.
TEST(CallerFormatTest, CallTimes) {
  const struct {
    std::int32_t seconds;
    const char* text;
  } cases[] = {
      {0, "12:00am"},     {59, "12:00am"},      {3661, " 1:01am"},    {43199, "11:59am"},
      {43200, "12:00pm"}, {46800, " 1:00pm"},   {86399, "11:59pm"},   {-1, "00:00"},
      {86400, "00:00"},   {INT32_MIN, "00:00"}, {INT32_MAX, "00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatCallTime(c.seconds), c.text) << c.seconds;
}

// In "TORONTO, ONT" the comma lies outside the last three characters, so "ONT" is lower-cased like
// the end of a word. "usa" is too short to be touched, while "USA." has four characters, loses its
// period and keeps its capitals as an exception.
TEST(CallerFormatTest, Locations) {
  const struct {
    const char* stored;
    const char* shown;
  } cases[] = {
      {"SEATTLE, WA", "Seattle, WA"},
      {"CHICAGO IL.", "Chicago IL"},
      {"NEW YORK CITY", "New York City"},
      {"ANYTOWN USA", "Anytown USA"},
      {"THE CABIN BBS", "The Cabin BBS"},
      {"O'FALLON, MO", "O'Fallon, MO"},
      {"TORONTO, ONT", "Toronto, ont"},
      {"ohio", "Ohio"},
      {"usa", "usa"},
      {"IOWA.", "Iowa"},
      {"USA.", "USA"},
      {"", ""},
      {"ST. PAUL, mn", "St. Paul, MN"},
      {"K\xc3LN", "K\xc3ln"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLocation(c.stored), c.shown) << c.stored;
  // An empty location still fills its column.
  EXPECT_EQ(padRight(formatLocation(""), 25), std::string(25, ' '));
}

// 2400 has two pairs and takes the first. 115200 is a digit too long for the column and loses its
// leading 1. 14400 is only a target, so it stays as it is.
TEST(CallerFormatTest, BaudRates) {
  std::array<BaudTranslation, kMaxTranslations> pairs{};
  pairs[0] = {2400, 9600};
  pairs[1] = {2400, 14400};
  pairs[2] = {38400, 115200};
  pairs[3] = {300, -5};
  pairs[4] = {1200, 2400};  // beyond the configured count: never used
  const struct {
    std::uint16_t rate;
    const char* text;
  } cases[] = {
      {0, "LOCAL"},     {2400, " 9600"}, {65535, "65535"}, {57600, "57600"},
      {38400, "15200"}, {300, "   -5"},  {1200, " 1200"},  {14400, "14400"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatBaudRate(c.rate, std::span(pairs).first(4)), c.text) << c.rate;
  // With no translations configured the rate shows as its own number.
  EXPECT_EQ(formatBaudRate(300, std::span(pairs).first(0)), "  300");
}

TEST(CallerFormatTest, NodeColumn) {
  EXPECT_EQ(formatNodeColumn(3), "    3");
  EXPECT_EQ(formatNodeColumn(255), "  255");
}

CallerRecord sampleRecord() {
  CallerRecord r;
  // The name fills its column completely, so a shift by one at either edge would show.
  r.name = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters
  r.location = padRight("Seattle, WA", 25);
  r.security = "10";
  r.baud = "14400";
  r.date = "09/18/89";
  r.time = " 9:05pm";
  r.node = 12;
  return r;
}

TEST(CallerFormatTest, HistoryLineColumns) {
  const std::string line = historyLine(sampleRecord());
  ASSERT_EQ(line.size(), 79u);
  EXPECT_EQ(line,
            "09/18  9:05pm    12 14400 \xb3 ABCDEFGHIJKLMNOPQRSTUVWXY Seattle, WA              ");
  // The table of history_line.h says where each field stands.
  auto field = [&](const HistoryField& f) { return historyColumns(line, f.column, f.end() - 1); };
  // historyColumns takes the last column as inclusive, hence end() - 1 in the helper above.
  EXPECT_EQ(field(kHistoryDate), "09/18");
  EXPECT_EQ(field(kHistoryTime), " 9:05pm");
  EXPECT_EQ(field(kHistoryNode), "   12");
  EXPECT_EQ(field(kHistoryRate), "14400");
  EXPECT_EQ(field(kHistoryBar), "\xb3");
  EXPECT_EQ(field(kHistoryName), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  // Columns count from 1 and string positions from 0, so this is the column just after the name:
  // the blank before the location.
  EXPECT_EQ(line[kHistoryName.end() - 1], ' ');
  EXPECT_EQ(field(kHistoryLocation), padRight("Seattle, WA", kHistoryLocation.width));
  EXPECT_EQ(storedCallerName(line), "ABCDEFGHIJKLMNOPQRSTUVWXY");

  CallerRecord invalidTime = sampleRecord();
  // "00:00" is two characters shorter than a valid time, and everything behind it moves left by
  // two: the location starts at position 52 instead of 54. storedCallerName must still find the
  // name.
  invalidTime.time = "00:00";
  const std::string shortLine = historyLine(invalidTime);
  ASSERT_EQ(shortLine.size(), 77u);
  EXPECT_EQ(shortLine.substr(0, 28), "09/18 00:00    12 14400 \xb3 AB");
  EXPECT_EQ(shortLine.substr(52, 11), "Seattle, WA");
  EXPECT_EQ(storedCallerName(shortLine), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

// Name and location come from another program's file: a line break, NUL or
// end-of-file mark in them must not split or end a line of the save file.
TEST(CallerFormatTest, HistoryLineStaysOneLine) {
  CallerRecord r = sampleRecord();
  // The NUL is added as a single character, because a literal holding it would end there.
  r.name = padRight(std::string("JO\rHN\nD") + '\0' + "OE\x1a!", 25);
  r.location = padRight("SEATTLE\r\n, WA", 25);
  const std::string line = historyLine(r);
  ASSERT_EQ(line.size(), 79u);
  // Each control character becomes one blank, so the twelve characters of the name keep their
  // columns.
  EXPECT_EQ(historyColumns(line, kHistoryName.column, kHistoryName.column + 11), "JO HN D OE !");
  EXPECT_EQ(historyColumns(line, kHistoryLocation.column, kHistoryLocation.column + 12),
            "SEATTLE  , WA");
  const std::string file = line + "\r\n" + "NEXT LINE\r\n";
  TextLines lines(file);
  // The first line must come back whole; a break left inside it would return only a part.
  EXPECT_EQ(lines.next(), line);
  EXPECT_EQ(lines.next(), "NEXT LINE");
}

}  // namespace
}  // namespace kestrel
