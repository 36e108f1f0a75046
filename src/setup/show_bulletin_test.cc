// A bulletin's bytes as they reach the sysop: a colour terminal, a
// monochrome one, and plain text.
#include "setup/show_bulletin.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(ShowBulletinTest, CodesLineEndsAndControlBytes) {
  const std::string clear = "\x1b[2J\x1b[H";
  struct Case {
    const char* what;
    std::string bytes;
    std::string colour, monochrome, plain;
  };
  const std::vector<Case> cases = {
      {"a colour code: background digit, then foreground digit", "@1F@Hi@0e@!",
       "\x1b[0;97;44mHi\x1b[0;93;40m!\x1b[0m", "Hi!", "Hi!"},
      {"a background digit of 8 to F blinks over background 0 to 7", "@9C@x",
       "\x1b[0;5;91;44mx\x1b[0m", "x", "x"},
      {"what is not a code stays text", "a@b@1G@@x", "a@b@1G@@x", "a@b@1G@@x", "a@b@1G@@x"},
      {"@CLS@ and the form feed clear the screen",
       "@CLS@\r\na\x0c"
       "b",
       clear + "\r\na" + clear + "b", clear + "\r\na" + clear + "b", "\f\na\fb"},
      {"CR LF and a lone LF end a line; a lone CR is a glyph", "a\r\nb\nc\rd", "a\r\nb\r\nc♪d",
       "a\r\nb\r\nc♪d", "a\nb\nc♪d"},
      {"control bytes and code page 437 as glyphs", "\x1b[2J\x07\t\x7f\xcd\xb3", "←[2J•○⌂═│",
       "←[2J•○⌂═│", "←[2J•○⌂═│"},
      {"the end-of-file mark ends the bulletin",
       "end\r\n\x1a"
       "after",
       "end\r\n", "end\r\n", "end\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(renderBulletin(c.bytes, ShowStyle::Colour), c.colour);
    EXPECT_EQ(renderBulletin(c.bytes, ShowStyle::Monochrome), c.monochrome);
    EXPECT_EQ(renderBulletin(c.bytes, ShowStyle::Plain), c.plain);
  }
}

// Read a piece at a time, a bulletin shows the same bytes wherever the
// pieces are cut: inside a code, between CR and LF, before the end mark.
TEST(ShowBulletinTest, PiecesCutAnywhereShowTheSame) {
  const std::string bytes =
      "@CLS@\r\n@07@  @1F@\xc9\xcd@0e@x@@1G@\r\nab\rc\x0c@CL\r\nend\x1a@0A@rest";
  for (ShowStyle style : {ShowStyle::Colour, ShowStyle::Monochrome, ShowStyle::Plain}) {
    const std::string whole = renderBulletin(bytes, style);
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      for (std::size_t second = cut; second <= bytes.size(); second += 3) {
        BulletinRenderer renderer(style);
        std::string out = renderer.feed(std::string_view(bytes).substr(0, cut));
        out += renderer.feed(std::string_view(bytes).substr(cut, second - cut));
        out += renderer.feed(std::string_view(bytes).substr(second));
        out += renderer.finish();
        EXPECT_EQ(out, whole) << "cut at " << cut << " and " << second;
      }
    }
  }
}

}  // namespace
}  // namespace kestrel
