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
