/*
 * Checks the Screen model and the painter that turns it into terminal bytes. The model tests write
 * text, then read back whole rows or single cells. The painter tests hand a Screen to a
 * TerminalPainter and examine the bytes it appends. A painter's first update draws the full
 * screen, so these tests spend one update on a blank screen before looking at what a later change
 * sends.
 */
#include "host/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host/cp437.h"
#include "host/terminal_painter.h"

namespace kestrel {
namespace {

TEST(ScreenTest, RowTwentyFiveNeverScrolls) {
  Screen screen;
  screen.moveTo(24, 75);
  screen.write("ABCDEFGH");  // wraps onto row 25
  // Columns 75 to 80 of row 24 hold six letters, A to F; G and H go on to row 25.
  EXPECT_EQ(screen.rowText(24), std::string(74, ' ') + "ABCDEF");
  EXPECT_EQ(screen.rowText(25), "GH");
  screen.moveTo(25, 1);
  // The 79 x's fill columns 1 to 79. Then y, z and ! land on column 80 one after another, each
  // over the last, so only ! remains.
  screen.write(std::string(79, 'x') + "yz!");
  screen.lineEnd();
  EXPECT_EQ(screen.rowText(24), std::string(74, ' ') + "ABCDEF");
  EXPECT_EQ(screen.rowBytes(25), std::string(79, 'x') + "!");  // column 80 takes the rest
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.col(), 1);
  EXPECT_EQ(screen.rowText(1), "");
}

TEST(ScreenTest, CellsTakeTheCurrentColoursAndBlink) {
  Screen screen;
  screen.setAttributes(30, 1);
  screen.clear();
  // Attribute 30 is 16 + 14: the 16 turns blinking on and leaves foreground 14. The clear has
  // filled even untouched cells with it.
  EXPECT_EQ(screen.cell(13, 40), (Cell{' ', 14, true, 1}));
  screen.setAttributes(7, 0);
  screen.moveTo(3, 5);
  screen.write("\xc9\x01");
  EXPECT_EQ(screen.cell(3, 5), (Cell{201, 7, false, 0}));
  // rowText gives UTF-8, where each of these two glyphs takes three bytes, so the last six bytes
  // are the two cells just written.
  EXPECT_EQ(screen.rowText(3).substr(screen.rowText(3).size() - 6), "╔☺");
}

// The bytes sent to a terminal that already shows a blank screen when
// `text` is written at row 6, column 2, in yellow on blue.
std::string drawnOnTerminal(const std::string& text) {
  Screen screen;
  TerminalPainter painter;
  std::string first;
  // Uses up the full first drawing, so that the second update holds only what the text changed.
  painter.update(screen, first);
  screen.setAttributes(14, 1);
  screen.moveTo(6, 2);
  screen.write(text);
  std::string out;
  painter.update(screen, out);
  return out;
}

TEST(ScreenTest, ControlBytesReachTheTerminalOnlyAsGlyphs) {
  std::string text;
  // Bytes are appended one at a time because byte 0 would end a string literal passed as a C
  // string.
  for (int b = 0; b < 32; ++b) text += static_cast<char>(b);
  text += "\x7f\xc9\xcd\xbb";
  const std::string out = drawnOnTerminal(text);
  // Every control byte on the wire starts a CSI sequence of our own.
  std::string shown;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      ASSERT_LT(i + 1, out.size());
      ASSERT_EQ(out[i + 1], '[') << "at " << i;
      // Steps over ESC and the bracket, then over the parameters to the final letter. For ESC[6;2H
      // the index stops on H, and the outer loop moves past it.
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7e)) {
        ASSERT_TRUE((out[i] >= '0' && out[i] <= '9') || out[i] == ';' || out[i] == '?');
        ++i;
      }
      ASSERT_LT(i, out.size());
      continue;
    }
    ASSERT_GE(b, 0x20) << "control byte " << int(b) << " sent at " << i;
    ASSERT_NE(b, 0x7f);
    shown += out[i];
  }
  EXPECT_EQ(shown, cp437ToUtf8(text));
  EXPECT_NE(shown.find("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂╔═╗"), std::string::npos);
  // Drawn at row 6, column 2, in yellow on blue, and nothing else.
  EXPECT_EQ(out.rfind("\x1b[6;2H\x1b[0;93;44m", 0), 0u) << out;
}

// Changes held back and sent later: only the cells that differ from what
// the terminal shows go out, with their latest contents.
TEST(ScreenTest, TerminalGetsOnlyTheDifferenceSinceItsLastFrame) {
  Screen screen;
  TerminalPainter painter;
  std::string out;
  painter.update(screen, out);
  EXPECT_EQ(out.rfind("\x1b[?7l", 0), 0u);  // a first frame draws every cell
  // Escape sequences contain no spaces, so the count is that of the blank cells: 25 x 80 = 2000.
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), Screen::kRows * Screen::kCols);

  // The cases share one screen and one painter, and each starts from the cells, colour and cursor
  // the case before it left. Reordering them changes the expected bytes.
  struct Case {
    const char* what;
    std::function<void(Screen&)> change;
    std::string sent;
  } cases[] = {
      {"nothing changed", [](Screen&) {}, ""},
      {"a cursor move alone", [](Screen& s) { s.moveTo(3, 4); }, "\x1b[3;4H"},
      {"a cell written twice, the second time back to what is shown",
       [](Screen& s) {
         s.moveTo(10, 10);
         s.write("AB");
         s.moveTo(10, 10);
         s.write("  ");
         // Puts the cursor back where the previous case left it; otherwise a cursor move would be
         // sent.
         s.moveTo(3, 4);
       },
       ""},
      {"two changes close together go out as one stretch",
       [](Screen& s) {
         // X and Y stand in columns 5 and 8. The two unchanged blanks between them are within the
         // painter's bridge of three, so they are sent again instead of a second cursor move.
         s.moveTo(12, 5);
         s.write("X");
         s.moveTo(12, 8);
         s.write("Y");
       },
       "\x1b[12;5HX  Y"},
      {"changes far apart each get a cursor move, and the cursor ends where the model has it",
       [](Screen& s) {
         s.moveTo(12, 5);
         s.write("Z");
         s.moveTo(20, 70);
         s.write("W");
         s.moveTo(24, 1);
       },
       "\x1b[12;5HZ\x1b[20;70HW\x1b[24;1H"},
      {"a new colour is selected once for the run of cells",
       [](Screen& s) {
         // The cursor already stands at row 24, column 1, so the colour comes first with no move
         // before it.
         s.setAttributes(14, 1);
         s.moveTo(24, 1);
         s.write("ab");
         s.moveTo(24, 1);
       },
       "\x1b[0;93;44mab\x1b[24;1H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change(screen);
    std::string sent;
    painter.update(screen, sent);
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(ScreenTest, SgrFollowsThePcPaletteOrder) {
  EXPECT_EQ(sgrFor(7, false, 0), "\x1b[0;37;40m");
  // Colour 11 is bright, 8 + 3: base 90 plus the ANSI number 6 for PC colour 3 gives 96.
  // Background 1 becomes 40 + 4 = 44.
  EXPECT_EQ(sgrFor(11, false, 1), "\x1b[0;96;44m");
  EXPECT_EQ(sgrFor(14, true, 1), "\x1b[0;5;93;44m");
  EXPECT_EQ(sgrFor(4, false, 6), "\x1b[0;31;43m");
  EXPECT_EQ(sgrFor(15, false, 7), "\x1b[0;97;47m");
  EXPECT_EQ(sgrFor(0, false, 2), "\x1b[0;30;42m");
}

}  // namespace
}  // namespace kestrel
