#include "services/web_text.h"

#include <string>

#include <gtest/gtest.h>

#include "host/cp437.h"

namespace kestrel {
namespace {

TEST(WebTextTest, HtmlEscapesMarkupAndReplacesControls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"O'Brien & <Co> \"x\"", "O&#39;Brien &amp; &lt;Co&gt; &quot;x&quot;"},
      {"a\x01"
       "b\x7f"
       "c",
       "a\uFFFDb\uFFFDc"},
      {"\xC2\x85", "\uFFFD"},                  // C1 control NEL
      {"\xFF\xC3", "\uFFFD\uFFFD"},            // not UTF-8
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"Zürich ☺", "Zürich ☺"},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlEscaped(c.in), c.out) << c.in;
}

TEST(WebTextTest, JsonStringsEscapeWhatRfc8259AsksAndDel) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {std::string("\0\x1f\x7f", 3), "\"\\u0000\\u001F\\u007F\""},
      {"\xC2\x9F", "\"\\u009F\""},
      {"\xC0\x80", "\"\uFFFD\uFFFD\""},  // an overlong NUL
      {"é😀", "\"é😀\""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.in), c.out);
}

TEST(WebTextTest, EveryCodePage437ByteComesOutPrintable) {
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = cp437ToUtf8(std::string(1, static_cast<char>(b)));
    const std::string json = jsonString(utf8), html = htmlEscaped(utf8);
    for (const std::string* s : {&json, &html}) {
      for (unsigned char c : *s) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << b;
      EXPECT_EQ(s->find("\uFFFD"), std::string::npos) << b;
    }
    EXPECT_EQ(html.find('<'), std::string::npos);
  }
}

TEST(WebTextTest, DatesAndTimesInRfc3339) {
  CivilTime t{2026, 12, 25, 14, 3, 0};
  EXPECT_EQ(isoDate(t), "2026-12-25");
  EXPECT_EQ(isoTimeOfDay(t), "14:03");
  EXPECT_EQ(rfc3339Text(t, 3600), "2026-12-25T14:03:00+01:00");
  EXPECT_EQ(rfc3339Text(t, 0), "2026-12-25T14:03:00+00:00");
  EXPECT_EQ(rfc3339Text(t, -(5 * 3600 + 30 * 60)), "2026-12-25T14:03:00-05:30");
}

TEST(WebTextTest, DayCountsRoundTripAcrossLeapYearsAndCenturies) {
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
