// Text for the web: HTML and JSON escaping and valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

/// UTF-8 text made safe inside an HTML element or a quoted attribute: & < >
/// " and ' become references, and every control character (C0, DEL, C1)
/// becomes U+FFFD, so no byte of a caller's text can act as markup.
std::string htmlEscaped(std::string_view utf8);
/// Appends htmlEscaped(utf8) to `out`.
void appendHtmlEscaped(std::string& out, std::string_view utf8);

/// UTF-8 text as a JSON string with its quotes: " \ and every control
/// character escaped (U+007F included, and the C1 controls), so the result
/// is plain printable text. A byte that is no part of valid UTF-8 becomes
/// U+FFFD.
std::string jsonString(std::string_view utf8);
/// Appends jsonString(utf8) to `out`.
void appendJsonString(std::string& out, std::string_view utf8);

/// The text with every byte that is no part of valid UTF-8 replaced by
/// U+FFFD.
std::string validUtf8(std::string_view text);

/// Appends the UTF-8 bytes of a code point.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace kestrel
