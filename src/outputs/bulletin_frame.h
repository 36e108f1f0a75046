// The frame every text bulletin shares: the clear-screen line and the box
// around the board's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "outputs/output_spec.h"

namespace kestrel {

/// Every line of a bulletin ends with CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

/// The first four lines of every bulletin: the clear-screen line (empty
/// without "/CLS") and the box around the BBS name, with the colour codes
/// when `settings.color` is set, each line ended with CR LF.
std::string bulletinHead(const OutputSpec& settings, std::string_view bbsName);
/// The same lines added to the end of `out`.
void appendBulletinHead(std::string& out, const OutputSpec& settings, std::string_view bbsName);

/// The blanks before the box around the BBS name in a bulletin: the box
/// (the name, a blank either side and the frame) centred in 80 columns. A
/// name too long to centre puts the box at column 1, still full width.
std::size_t boxIndent(std::string_view bbsName);

}  // namespace kestrel
