#include "console/console.h"

#include "host/host.h"
#include "run/run_state.h"
#include "services/dos_services.h"

namespace kestrel {

namespace {

const std::string kDoubleLine(77, static_cast<char>(205));

std::string framed(unsigned char left, unsigned char right) {
  return static_cast<char>(left) + kDoubleLine + static_cast<char>(right);
}

}  // namespace

void drawFrame(Run& run, std::string_view line1, std::string_view line2, std::string_view line3) {
  setColour(run, 7, 0);
  run.screen.clear();
  writeAt(run, 1, 1, framed(201, 187));
  writeAt(run, 25, 1, framed(200, 188));
  const std::string side(1, static_cast<char>(186));
  for (int row = 2; row <= 24; ++row) {
    writeAt(run, row, 1, side);
    writeAt(run, row, 79, side);
  }
  const std::string_view lines[3] = {line1, line2, line3};
  int divider = 0;
  for (int k = 1; k <= 3; ++k) {
    if (lines[k - 1].empty()) continue;
    showCentredAt(run, k + 1, lines[k - 1]);
    divider = k + 2;
  }
  if (divider) writeAt(run, divider, 1, framed(204, 185));
}

void showCentred(Run& run, std::string_view text) {
  if (text.size() > 76) text = text.substr(0, 76);
  const int start = 40 - static_cast<int>(text.size()) / 2;
  run.screen.moveTo(run.screen.row(), start);
  run.screen.write(text);
}

void clearBand(Run& run, int top, int bottom) {
  const std::string blanks(77, ' ');
  for (int row = top; row <= bottom; ++row) writeAt(run, row, 2, blanks);
}

void setColour(Run& run, int foreground, int background) {
  int flags = 0;
  DetectVideo(run.host, flags);
  int fg = foreground;
  int bg = background;
  if (flags == 0) {
    fg = fg <= 7 ? 7 : fg <= 15 ? 15 : 31;
    if (bg < 7) {
      bg = 0;
    } else {
      bg = 7;
      fg = 0;
    }
  } else {
    if (fg == 31)
      fg = 30;
    else if (fg == 15)
      fg = 14;
    else if (fg == 7)
      fg = 11;
    if (bg == 0) bg = 1;
  }
  run.screen.setAttributes(fg, bg);
}

std::string pause(Run& run, int seconds) {
  int tenths = seconds * 10;
  std::string key;
  while (tenths >= 1) {
    // Sleep until the next tenth of a second begins, then look for a key.
    const std::int64_t now = run.host.monotonicMs();
    run.host.sleepUntil((now / 100 + 1) * 100);
    --tenths;
    if (auto k = run.host.takeKey()) {
      key = *k;
      tenths = 0;
    }
  }
  return key;
}

void writeAt(Run& run, int row, int col, std::string_view text) {
  run.screen.moveTo(row, col);
  run.screen.write(text);
}

void showCentredAt(Run& run, int row, std::string_view text) {
  run.screen.moveTo(row, 1);
  showCentred(run, text);
}

}  // namespace kestrel
