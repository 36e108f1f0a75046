/*
 * Draws through a Console on a test run and reads the result back from the Screen's cells, colours
 * and cursor. The fixture gives each test its own directory, run and host, and its console and
 * screen references lead into the same run, so what one writes the other shows. The test host
 * counts the time slept and hands out keys at set times, which lets the pauses be compared to the
 * millisecond.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kestrel {
namespace {

using testing::TempDir;
using testing::TestRun;

std::string repeatedGlyph(const std::string& glyph, int times) {
  return testing::repeatedText(glyph, times);
}

// Letters A-Z over and over, so a cut or a shift shows in the bytes.
std::string letters(int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

struct ConsoleTest : ::testing::Test {
  TempDir dir;
  // Built from the directory above, so dir has to stay declared before it; the references below
  // point into this run.
  TestRun t{dir.path()};
  kestrel::Run& run = *t.run;
  Console& console = t.run->console;
  const Screen& screen = t.run->screen;
};

TEST_F(ConsoleTest, ShowCentredStartsAtFortyMinusHalfTheLength) {
  struct Case {
    int length;
    int firstCol;
    // 80 characters are cut to 76 and start at 40 - 38 = 2. An odd length rounds its half down: 23
    // gives 40 - 11 = 29. Empty text moves the cursor to column 40 and writes nothing.
    int written;
  } cases[] = {{80, 2, 76}, {76, 2, 76}, {24, 28, 24}, {23, 29, 23}, {1, 40, 1}, {0, 40, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    run.screen.clear();
    run.screen.moveTo(7, 66);  // the column the cursor stands on does not matter
    const std::string text = letters(c.length);
    console.showCentred(text);
    const std::string expected = std::string(c.firstCol - 1, ' ') + text.substr(0, c.written);
    EXPECT_EQ(screen.rowBytes(7), expected + std::string(80 - expected.size(), ' '));
    EXPECT_EQ(screen.row(), 7);
    EXPECT_EQ(screen.col(), c.firstCol + c.written);
  }
}

TEST_F(ConsoleTest, ClearBandBlanksInsideTheFrameInTheCurrentColours) {
  console.drawFrame("ONE", "", "");
  console.setColour(15, 0);
  // The rows on both sides of the band are filled too, so clearing one row too many would show.
  for (int row = 20; row <= 24; ++row) console.writeAt(row, 2, letters(77));
  console.clearBand(22, 23);
  for (int row : {22, 23}) {
    EXPECT_EQ(t.row(row), "║" + std::string(77, ' ') + "║");
    EXPECT_EQ(screen.cell(row, 2).fg, 14);
    EXPECT_EQ(screen.cell(row, 78).bg, 1);
    EXPECT_EQ(screen.cell(row, 1).fg, 11);  // the side line keeps the frame colour
  }
  EXPECT_EQ(screen.rowBytes(21).substr(1, 77), letters(77));
  EXPECT_EQ(screen.rowBytes(24).substr(1, 77), letters(77));
  const std::string before = screen.rowBytes(10);
  console.clearBand(12, 11);  // top below bottom: nothing
  EXPECT_EQ(screen.rowBytes(10), before);
}

TEST_F(ConsoleTest, DrawFramePutsTheDividerBelowTheLastBannerLine) {
  const std::string top = "╔" + repeatedGlyph("═", 77) + "╗";
  const std::string bottom = "╚" + repeatedGlyph("═", 77) + "╝";
  const std::string divider = "╠" + repeatedGlyph("═", 77) + "╣";
  const std::string side = "║" + std::string(77, ' ') + "║";
  struct Case {
    const char* l1;
    const char* l2;
    const char* l3;
    int dividerRow;  // 0: none
  } cases[] = {{"ONE", "", "", 3},
               {"ONE", "TWO", "", 4},
               {"ONE", "TWO", "THREE", 5},
               {"", "", "", 0},
               {"", "", "THREE", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dividerRow);
    // Text outside the banner rows that the drawing must wipe; row 13 is later expected to be
    // blank between the side lines.
    run.screen.moveTo(13, 13);
    run.screen.write("left over");
    console.drawFrame(c.l1, c.l2, c.l3);
    EXPECT_EQ(t.row(1), top);
    EXPECT_EQ(t.row(25), bottom);
    const char* lines[] = {c.l1, c.l2, c.l3};
    for (int row = 2; row <= 24; ++row) {
      SCOPED_TRACE(row);
      const std::string text = row <= 4 ? lines[row - 2] : "";
      if (row == c.dividerRow) {
        EXPECT_EQ(t.row(row), divider);
      } else if (!text.empty()) {
        const int start = 40 - static_cast<int>(text.size()) / 2;
        // ONE starts at column 39: the side line in column 1, 37 blanks, the text, then 79 - 39 -
        // 3 = 37 blanks and the side line in column 79.
        std::string expected = "║" + std::string(start - 2, ' ') + text;
        expected += std::string(79 - start - text.size(), ' ') + "║";
        EXPECT_EQ(t.row(row), expected);
      } else {
        EXPECT_EQ(t.row(row), side);
      }
    }
    // Column 80 stays blank, and the whole frame is light cyan on blue.
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(screen.cell(row, 80).ch, ' ');
      EXPECT_EQ(screen.cell(row, 1).fg, 11);
      EXPECT_EQ(screen.cell(row, 80).bg, 1);
    }
  }
}

TEST_F(ConsoleTest, SetColourMapsForColourAndMonochromeDisplays) {
  struct Case {
    int fg, bg;
    int colourFg, colourBg;
    int monoFg, monoBg;
  } cases[] = {
      {7, 0, 11, 1, 7, 0},   {15, 0, 14, 1, 15, 0}, {31, 0, 30, 1, 31, 0},
      {7, 7, 11, 7, 0, 7},   {0, 0, 0, 1, 7, 0},    {12, 3, 12, 3, 15, 0},
      {16, 2, 16, 2, 31, 0}, {8, 0, 8, 1, 15, 0},   {14, 5, 14, 5, 15, 0},
  };
  // NO_COLOR turns colour off when it has a value; an empty one counts as unset. A TERM that is
  // unset or dumb gives the monochrome mapping.
  struct Display {
    const char* what;
    std::optional<std::string> term;
    std::optional<std::string> noColor;
    bool colour;
  } displays[] = {{"xterm", "xterm", std::nullopt, true},
                  {"xterm, NO_COLOR empty", "xterm", "", true},
                  {"TERM unset", std::nullopt, std::nullopt, false},
                  {"TERM dumb", "dumb", std::nullopt, false},
                  {"NO_COLOR set", "xterm", "1", false}};
  for (const Display& d : displays) {
    SCOPED_TRACE(d.what);
    // Both variables are set or removed in each round, so none is carried over from the display
    // before.
    if (d.term)
      t.host.setEnv("TERM", *d.term);
    else
      t.host.unsetEnv("TERM");
    if (d.noColor)
      t.host.setEnv("NO_COLOR", *d.noColor);
    else
      t.host.unsetEnv("NO_COLOR");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.fg) + " on " + std::to_string(c.bg));
      Console display(t.host, run.screen);  // the display is looked at once
      display.setColour(c.fg, c.bg);
      EXPECT_EQ(screen.foreground(), d.colour ? c.colourFg : c.monoFg);
      EXPECT_EQ(screen.background(), d.colour ? c.colourBg : c.monoBg);
    }
  }
  // The colours reach the cells: 30 is yellow blinking.
  t.host.setEnv("TERM", "xterm");
  // The last display left NO_COLOR at 1, so it is removed before the fixture's console looks
  // again.
  t.host.unsetEnv("NO_COLOR");
  console.detectDisplay();
  console.setColour(31, 0);
  run.screen.moveTo(12, 6);
  run.screen.write("E");
  // 31 is mapped to 30, which is 16 + 14: the cell holds 14 with the blink flag set.
  EXPECT_EQ(screen.cell(12, 6), (Cell{'E', 14, true, 1}));
}

TEST_F(ConsoleTest, PauseWaitsInTenthsUntilTheTimeRunsOutOrAKeyComes) {
  EXPECT_EQ(console.timedPause(0), "");
  EXPECT_EQ(t.host.sleptMs(), 0);

  EXPECT_EQ(console.timedPause(2), "");
  EXPECT_EQ(t.host.sleptMs(), 2000);

  t.host.addKey("x", 0);  // typed before the pause began
  EXPECT_EQ(console.timedPause(3), "x");
  // A waiting key is looked for after the first tenth, so it still costs 100 ms.
  EXPECT_EQ(t.host.sleptMs(), 2100);

  t.host.addKey("\x1b[A", 2650);  // an arrow key is one key
  EXPECT_EQ(console.timedPause(15), "\x1b[A");
  // Due at 2650, the key is found when the tenth ends at 2700.
  EXPECT_EQ(t.host.sleptMs(), 2700);
  EXPECT_EQ(console.timedPause(1), "");  // the key was taken
}

}  // namespace
}  // namespace kestrel
