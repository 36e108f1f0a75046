// The last callers as a web page ("/HTML").
#pragma once

#include <string>
#include <string_view>

#include "outputs/last_callers.h"
#include "outputs/output_spec.h"

namespace kestrel {

/// The HTML5 page of the list: a table with a caption, column headings and
/// one row per line, in the colours of the colour bulletin (the PC palette
/// in CSS custom properties), with no script, no web font and no outside
/// URL. A line that holds no call is one row of its text, as the bulletin
/// shows it.
std::string lastCallersPage(const OutputSpec& settings, std::string_view bbsName,
                            const LastCallers& list);

}  // namespace kestrel
