// The 80 x 25 text screen that every console operation changes first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// One character cell: a code page 437 byte and its attribute.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  ///< 0-15
  bool blink = false;
  std::uint8_t bg = 0;  ///< 0-7
  bool operator==(const Cell&) const = default;
};

/// The screen model: cells, cursor and current colours. Rows and columns
/// count from 1. Writing on row 25 never scrolls.
class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  /// `host` (may be null) is told about every change so it can draw it.
  explicit Screen(Host* host = nullptr) : host_(host) {}

  const Cell& cell(int row, int col) const { return cells_[row - 1][col - 1]; }
  int row() const { return row_; }
  int col() const { return col_; }
  int foreground() const { return fg_; }  ///< 0-31, 16 and above blink
  int background() const { return bg_; }

  /// Sets the current colours directly (no mapping): fg 0-31, bg 0-7.
  void setAttributes(int fg, int bg);
  /// Fills every cell with a blank in the current colours; cursor to 1,1.
  void clear();
  /// Moves the cursor; values are clamped to the screen.
  void moveTo(int row, int col);
  /// Writes bytes at the cursor in the current colours. Past column 80 the
  /// text goes on at column 1 of the next row; on row 25 it stops there.
  void write(std::string_view text);
  /// Moves to column 1 of the next row (row 25 stays row 25).
  void lineEnd();

  /// The bytes of a row, all 80 of them.
  std::string rowBytes(int row) const;
  /// The row as UTF-8 glyphs with trailing blanks removed.
  std::string rowText(int row) const;

 private:
  void changed(int row, int firstCol, int lastCol);

  Host* host_;
  std::array<std::array<Cell, kCols>, kRows> cells_{};
  int row_ = 1;
  int col_ = 1;
  int fg_ = 7;
  int bg_ = 0;
};

}  // namespace kestrel
