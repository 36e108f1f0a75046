// Code page 437 bytes as Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

/// The UTF-8 glyph of a code page 437 byte. Control bytes 0-31 and 127 get
/// their display glyphs (a smiling face, a heart, a house ...), so no byte
/// can ever act as a terminal control.
std::string_view cp437Glyph(std::uint8_t byte);

/// A whole text of code page 437 bytes as UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

/// A caller's or the board's text for a page, a document, a feed or the
/// call log: as cp437ToUtf8, but byte 255, the code page's no-break space,
/// is U+00A0, so it survives a page's white space and comes back as itself.
std::string cp437ToUnicode(std::string_view bytes);

/// A UTF-8 text back in code page 437: each glyph of cp437Glyph as its
/// byte (a blank as 32, U+00A0 as 255), anything the code page lacks, and any byte that
/// is no UTF-8, as "?".
std::string utf8ToCp437(std::string_view utf8);

}  // namespace kestrel
