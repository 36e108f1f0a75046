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

}  // namespace
}  // namespace kestrel
