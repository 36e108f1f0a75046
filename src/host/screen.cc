#include "host/screen.h"

#include <algorithm>

#include "host/cp437.h"
#include "host/host.h"

namespace kestrel {

void Screen::setAttributes(int fg, int bg) {
  fg_ = fg & 31;
  bg_ = bg & 7;
  if (host_) host_->cursorMoved(*this);
}

void Screen::clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(fg_ & 15), fg_ >= 16,
                   static_cast<std::uint8_t>(bg_)};
  for (auto& r : cells_) r.fill(blank);
  row_ = 1;
  col_ = 1;
  for (int r = 1; r <= kRows; ++r) changed(r, 1, kCols);
  if (host_) host_->cursorMoved(*this);
}

void Screen::moveTo(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  if (host_) host_->cursorMoved(*this);
}

void Screen::write(std::string_view text) {
  const Cell attr{' ', static_cast<std::uint8_t>(fg_ & 15), fg_ >= 16,
                  static_cast<std::uint8_t>(bg_)};
  int first = col_;
  int last = 0;  // 0: nothing written on this row yet
  for (unsigned char b : text) {
    Cell& c = cells_[row_ - 1][col_ - 1];
    c = attr;
    c.ch = b;
    last = col_;
    if (col_ < kCols) {
      ++col_;
    } else if (row_ < kRows) {
      changed(row_, first, last);
      ++row_;
      col_ = 1;
      first = 1;
      last = 0;
    }
  }
  if (last > 0) changed(row_, first, last);
  if (host_) host_->cursorMoved(*this);
}

void Screen::lineEnd() {
  if (row_ < kRows) ++row_;
  col_ = 1;
  if (host_) host_->cursorMoved(*this);
}

std::string Screen::rowBytes(int row) const {
  std::string out;
  for (const Cell& c : cells_[row - 1]) out += static_cast<char>(c.ch);
  return out;
}

std::string Screen::rowText(int row) const {
  std::string bytes = rowBytes(row);
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return cp437ToUtf8(bytes);
}

void Screen::changed(int row, int firstCol, int lastCol) {
  if (host_) host_->screenChanged(*this, row, firstCol, lastCol);
}

}  // namespace kestrel
