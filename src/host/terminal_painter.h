// The bytes that bring a terminal from what it was last sent to the screen
// model.
#pragma once

#include <array>
#include <string>

#include "host/screen.h"

namespace kestrel {

/// Remembers the screen as the terminal shows it once every byte sent so far
/// has arrived. Each update sends only the cells that differ from the model,
/// however many changes the model went through meanwhile, so drawing can be
/// held back (a stalled terminal, a stopped job) without the terminal ever
/// ending up different from the model.
class TerminalPainter {
 public:
  /// The terminal's contents are unknown (at the start, after the job was
  /// stopped, after a resize): the next update draws every cell.
  void forget() { known_ = false; }
  bool known() const { return known_; }

  /// Appends to `out` the ANSI bytes that bring the terminal to `screen`,
  /// the cursor included; nothing when they already agree. From then on the
  /// terminal counts as showing `screen`.
  void update(const Screen& screen, std::string& out);

 private:
  std::array<std::array<Cell, Screen::kCols>, Screen::kRows> shown_{};
  bool known_ = false;
  Cell pen_{};   // the attribute last selected on the terminal
  int row_ = 0;  // where the terminal's cursor stands; 0: not known
  int col_ = 0;
};

/// The ANSI sequence that selects a PC attribute (fg 0-15, blink, bg 0-7).
std::string sgrFor(int fg, bool blink, int bg);

}  // namespace kestrel
