#include "host/screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "host/cp437.h"
#include "host/posix_host.h"

namespace kestrel {
namespace {

TEST(ScreenTest, RowTwentyFiveNeverScrolls) {
  Screen screen;
  screen.moveTo(24, 75);
  screen.write("ABCDEFGH");  // wraps onto row 25
  EXPECT_EQ(screen.rowText(24), std::string(74, ' ') + "ABCDEF");
  EXPECT_EQ(screen.rowText(25), "GH");
  screen.moveTo(25, 1);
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
  EXPECT_EQ(screen.cell(13, 40), (Cell{' ', 14, true, 1}));
  screen.setAttributes(7, 0);
  screen.moveTo(3, 5);
  screen.write("\xc9\x01");
  EXPECT_EQ(screen.cell(3, 5), (Cell{201, 7, false, 0}));
  EXPECT_EQ(screen.rowText(3).substr(screen.rowText(3).size() - 6), "╔☺");
}

// The bytes PosixHost sends to a terminal while the screen changes.
std::string drawnOnTerminal(const std::string& text) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pty";
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fflush(stdout);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(slave, STDOUT_FILENO);
  {
    PosixHost host;
    Screen screen(&host);
    screen.setAttributes(14, 1);
    screen.moveTo(6, 2);
    screen.write(text);
  }
  dup2(savedOut, STDOUT_FILENO);
  close(savedOut);
  close(slave);
  std::string out;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, n);
  close(master);
  return out;
}

TEST(ScreenTest, ControlBytesReachTheTerminalOnlyAsGlyphs) {
  std::string text;
  for (int b = 0; b < 32; ++b) text += static_cast<char>(b);
  text += "\x7f\xc9\xcd\xbb";
  const std::string out = drawnOnTerminal(text);
  ASSERT_NE(out, "no pty");
  // Every control byte on the wire starts a CSI sequence of our own.
  std::string shown;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      ASSERT_LT(i + 1, out.size());
      ASSERT_EQ(out[i + 1], '[') << "at " << i;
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
  // Drawn at row 6, column 2, in yellow on blue.
  EXPECT_NE(out.find("\x1b[6;2H\x1b[0;93;44m"), std::string::npos);
}

TEST(ScreenTest, SgrFollowsThePcPaletteOrder) {
  EXPECT_EQ(sgrFor(7, false, 0), "\x1b[0;37;40m");
  EXPECT_EQ(sgrFor(11, false, 1), "\x1b[0;96;44m");
  EXPECT_EQ(sgrFor(14, true, 1), "\x1b[0;5;93;44m");
  EXPECT_EQ(sgrFor(4, false, 6), "\x1b[0;31;43m");
  EXPECT_EQ(sgrFor(15, false, 7), "\x1b[0;97;47m");
  EXPECT_EQ(sgrFor(0, false, 2), "\x1b[0;30;42m");
}

}  // namespace
}  // namespace kestrel
