#include "host/terminal_painter.h"

#include "host/cp437.h"

namespace kestrel {

namespace {

// PC palette order (blue, green, cyan, red ...) to ANSI order (red, green,
// yellow, blue ...).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Unchanged cells between two changed ones that are sent again rather than
// skipped with a cursor move, which costs about as many bytes.
constexpr int kBridge = 3;

bool sameAttribute(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

void moveCursor(std::string& out, int row, int col) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

}  // namespace

std::string sgrFor(int fg, bool blink, int bg) {
  std::string s = "\x1b[0";
  if (blink) s += ";5";
  s += ";" + std::to_string((fg >= 8 ? 90 : 30) + kAnsiColour[fg & 7]);
  s += ";" + std::to_string(40 + kAnsiColour[bg & 7]) + "m";
  return s;
}

void TerminalPainter::update(const Screen& screen, std::string& out) {
  bool penKnown = known_;
  if (!known_) {
    out += "\x1b[?7l";  // no autowrap: writing column 80 of row 25 never scrolls
    row_ = 0;
  }
  for (int row = 1; row <= Screen::kRows; ++row) {
    auto& shown = shown_[row - 1];
    int col = 1;
    while (col <= Screen::kCols) {
      if (known_ && shown[col - 1] == screen.cell(row, col)) {
        ++col;
        continue;
      }
      // A run of changed cells, bridging short stretches of unchanged ones.
      int last = col;
      for (int next = col + 1; next <= Screen::kCols && next - last <= kBridge + 1; ++next) {
        if (!known_ || shown[next - 1] != screen.cell(row, next)) last = next;
      }
      if (row_ != row || col_ != col) moveCursor(out, row, col);
      for (int c = col; c <= last; ++c) {
        const Cell& cell = screen.cell(row, c);
        if (!penKnown || !sameAttribute(cell, pen_)) {
          out += sgrFor(cell.fg, cell.blink, cell.bg);
          pen_ = cell;
          penKnown = true;
        }
        out += cp437Glyph(cell.ch);
        shown[c - 1] = cell;
      }
      // Without autowrap the cursor stays on column 80 once it is written.
      row_ = row;
      col_ = last < Screen::kCols ? last + 1 : 0;
      col = last + 1;
    }
  }
  if (row_ != screen.row() || col_ != screen.col()) {
    moveCursor(out, screen.row(), screen.col());
    row_ = screen.row();
    col_ = screen.col();
  }
  known_ = true;
}

}  // namespace kestrel
