// Which of a table's names a mistyped word probably meant.
#pragma once

#include <span>
#include <string_view>

namespace kestrel {

/// Of `names` (keys such as "WRITE=" or switches such as "/COLOR", as their
/// tables hold them), the one that `word` (upper-cased, with or without its
/// "=" or "/") is one or two letters away from (a letter added, dropped,
/// changed, or two neighbours swapped), or that it is with an S added; the
/// nearest one, or "" when none is near or `word` is one of them. Two
/// letters away counts only for words of five letters or more.
std::string_view likelyName(std::string_view word, std::span<const std::string_view> names);

}  // namespace kestrel
