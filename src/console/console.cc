#include "console/console.h"

#include <algorithm>

#include "host/ascii_text.h"
#include "host/host.h"
#include "host/screen.h"
#include "services/dos_services.h"

namespace kestrel {

namespace {

std::string framed(unsigned char left, unsigned char right) {
  return repeated(left, 1) + repeated(205, 77) + repeated(right, 1);
}

}  // namespace

Console::Console(Host& host, Screen& screen) : host_(host), screen_(screen) {
  detectDisplay();
}

void Console::detectDisplay() {
  colour_ = DetectVideo(host_) != 0;
}

void Console::drawFrame(std::string_view line1, std::string_view line2, std::string_view line3) {
  setColour(7, 0);
  screen_.clear();
  writeAt(1, 1, framed(201, 187));
  writeAt(25, 1, framed(200, 188));
  const std::string side = repeated(186, 1);
  for (int row = 2; row <= 24; ++row) {
    writeAt(row, 1, side);
    writeAt(row, 79, side);
  }
  const std::string_view lines[3] = {line1, line2, line3};
  int divider = 0;
  for (int k = 1; k <= 3; ++k) {
    if (lines[k - 1].empty()) continue;
    showCentredAt(k + 1, lines[k - 1]);
    divider = k + 2;
  }
  if (divider) writeAt(divider, 1, framed(204, 185));
}

void Console::showCentred(std::string_view text) {
  if (text.size() > 76) text = text.substr(0, 76);
  const int start = 40 - static_cast<int>(text.size()) / 2;
  screen_.moveTo(screen_.row(), start);
  screen_.write(text);
}

void Console::showCentredAt(int row, std::string_view text) {
  screen_.moveTo(row, 1);
  showCentred(text);
}

void Console::clearBand(int top, int bottom) {
  const std::string blanks(77, ' ');
  for (int row = top; row <= bottom; ++row) writeAt(row, 2, blanks);
}

void Console::setColour(int foreground, int background) {
  int fg = foreground;
  int bg = background;
  if (!colour_) {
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
  screen_.setAttributes(fg, bg);
}

void Console::setAttributes(int foreground, int background) {
  screen_.setAttributes(foreground, background);
}

void Console::writeAt(int row, int col, std::string_view text) {
  screen_.moveTo(row, col);
  screen_.write(text);
}

void Console::write(std::string_view text) {
  screen_.write(text);
}

void Console::lineEnd() {
  screen_.lineEnd();
}

void Console::moveTo(int row, int col) {
  screen_.moveTo(row, col);
}

std::string Console::timedPause(int seconds) {
  if (unattended_) return "";
  return timedPause(seconds, nullptr);
}

std::string Console::timedPause(int seconds, const std::function<bool()>& endsEarly) {
  return pauseTenths(seconds * 10, endsEarly);
}

std::string Console::pauseWatching(std::int64_t ms, const std::function<bool()>& endsEarly,
                                   int wakeFd, int checkMs) {
  const std::int64_t end = host_.monotonicMs() + ms;
  const unsigned spread = static_cast<unsigned>(std::max(checkMs, 2));
  std::int64_t nextCheck = host_.monotonicMs() + checkMs / 2 + host_.chance(spread);
  for (;;) {
    const std::int64_t now = host_.monotonicMs();
    if (now >= end) return "";
    const std::int64_t until = std::min(end, nextCheck);
    host_.sleepUntilWoken(until, wakeFd);
    if (!unattended_)
      if (auto k = host_.takeKey()) return *k;
    const std::int64_t after = host_.monotonicMs();
    // Woken before its time without a key: the watched handle has news.
    const bool woken = wakeFd >= 0 && after < until;
    if (woken || after >= nextCheck) {
      if (endsEarly && endsEarly()) return "";
      nextCheck = after + checkMs / 2 + host_.chance(spread);
    }
  }
}

std::string Console::pauseTenths(int tenths, const std::function<bool()>& endsEarly) {
  for (; tenths >= 1; --tenths) {
    // Sleep until the next tenth of a second begins, then look for a key.
    const std::int64_t now = host_.monotonicMs();
    host_.sleepUntil((now / 100 + 1) * 100);
    if (!unattended_)
      if (auto k = host_.takeKey()) return *k;
    if (endsEarly && endsEarly()) break;
  }
  return "";
}

}  // namespace kestrel
