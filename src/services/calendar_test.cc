#include "services/calendar.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(CalendarTest, DatesAndTimesInRfc3339) {
  CivilTime t{2026, 12, 25, 14, 3, 0};
  EXPECT_EQ(isoDate(t), "2026-12-25");
  EXPECT_EQ(isoTimeOfDay(t), "14:03");
  EXPECT_EQ(rfc3339Text(t, 3600), "2026-12-25T14:03:00+01:00");
  EXPECT_EQ(rfc3339Text(t, 0), "2026-12-25T14:03:00+00:00");
  EXPECT_EQ(rfc3339Text(t, -(5 * 3600 + 30 * 60)), "2026-12-25T14:03:00-05:30");
  // The dates printf would write, short years padded, odd ones kept whole.
  struct Case {
    CivilTime date;
    const char* text;
  } cases[] = {{{987, 1, 5}, "0987-01-05"},    {{0, 0, 0}, "0000-00-00"},
               {{9999, 99, 99}, "9999-99-99"}, {{10000, 1, 1}, "10000-01-01"},
               {{-1, 1, 1}, "-001-01-01"},     {{2026, 100, 7}, "2026-100-07"}};
  for (const Case& c : cases) EXPECT_EQ(isoDate(c.date), c.text) << c.text;
}

TEST(CalendarTest, DayCountsRoundTripAcrossLeapYearsAndCenturies) {
  EXPECT_EQ(daysSinceEpoch({1970, 1, 1}), 0);
  EXPECT_EQ(daysSinceEpoch({2000, 3, 1}) - daysSinceEpoch({2000, 2, 28}), 2);  // 2000 leaps
  EXPECT_EQ(daysSinceEpoch({2100, 3, 1}) - daysSinceEpoch({2100, 2, 28}), 1);  // 2100 does not
  EXPECT_EQ(daysSinceEpoch({2027, 1, 1}) - daysSinceEpoch({2026, 12, 31}), 1);
  for (long d = daysSinceEpoch({1899, 12, 1}); d < daysSinceEpoch({2101, 1, 1}); d += 17)
    EXPECT_EQ(daysSinceEpoch(dateOfDay(d)), d);
  EXPECT_EQ(weekday({2026, 12, 25}), 5);  // a Friday
}
}  // namespace
}  // namespace kestrel
