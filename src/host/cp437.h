// Code page 437 bytes as Unicode glyphs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// The UTF-8 glyph of a code page 437 byte. Control bytes 0-31 and 127 get
/// their display glyphs (a smiling face, a heart, a house ...), so no byte
/// can ever act as a terminal control.
std::string_view cp437Glyph(std::uint8_t byte);

/// A whole text of code page 437 bytes as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

/// UTF-8 text as code page 437 bytes, each character as the byte whose
/// glyph it is (a blank as byte 32); nothing when the text is not UTF-8 or
/// holds a character code page 437 has no glyph for.
std::optional<std::string> utf8ToCp437(std::string_view utf8);

}  // namespace kestrel
