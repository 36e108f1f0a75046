// Text helpers for the board's 8-bit texts. Letter case changes only the
// letters A to Z and a to z, and "blank" is the space character alone, as
// on the DOS machines the board's files come from.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

/// The letter in capitals when it is one of a to z; any other byte as it is.
constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// The letter in small letters when it is one of A to Z; any other byte as it is.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The text with a to z in capitals.
std::string upperCased(std::string_view text);

/// The text with A to Z in small letters.
std::string lowerCased(std::string_view text);

/// The text without blanks at either end.
std::string trimmed(std::string_view text);

/// The text without blanks at its end.
std::string_view trimmedRight(std::string_view text);

/// True when the text begins with `prefix`.
constexpr bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

/// The text right-aligned in `width` characters, blanks on the left; a
/// longer text keeps its last `width` characters.
std::string rightAligned(std::string_view text, std::size_t width);

/// The text cut or padded with blanks on the right to `width` characters.
std::string padRight(std::string_view text, std::size_t width);

/// `byte` written `times` times.
std::string repeated(unsigned char byte, int times);

}  // namespace kestrel
