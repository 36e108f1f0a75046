// The board's colour codes in bulletin text, for the writer that puts them
// in and every reader that takes them out again.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestrel {

/// A colour code is "@", the background and the foreground as one hex
/// digit each (colours 0 to 15, upper-case digits when written), and "@":
/// "@1F@" is white on blue. "@CLS@" clears the caller's screen.
inline constexpr char kColourCodeMark = '@';
inline constexpr std::size_t kColourCodeLength = 4;
inline constexpr std::string_view kClearScreenCode = "@CLS@";

/// One colour code's four characters.
struct ColourCode {
  std::array<char, kColourCodeLength> text;
  constexpr std::string_view view() const { return {text.data(), text.size()}; }
};

/// The code that sets `background` and `foreground` (0 to 15 each).
constexpr ColourCode colourCode(int background, int foreground) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  return {{kColourCodeMark, digits[static_cast<std::size_t>(background & 15)],
           digits[static_cast<std::size_t>(foreground & 15)], kColourCodeMark}};
}

/// The colours a bulletin uses, each on black unless named otherwise.
inline constexpr ColourCode kCodeGrey = colourCode(0, 7);
inline constexpr ColourCode kCodeWhite = colourCode(0, 15);
inline constexpr ColourCode kCodeWhiteOnBlue = colourCode(1, 15);
inline constexpr ColourCode kCodeLightGreen = colourCode(0, 10);
inline constexpr ColourCode kCodeLightCyan = colourCode(0, 11);
inline constexpr ColourCode kCodeLightRed = colourCode(0, 12);
inline constexpr ColourCode kCodeYellow = colourCode(0, 14);

/// The colours of the colour code at the start of `text`, background * 16
/// + foreground (either case of hex digit is read); -1 when no colour code
/// starts there.
int colourCodeAt(std::string_view text);

}  // namespace kestrel
