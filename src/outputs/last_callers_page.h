// The last callers as a web page ("/HTML").
#pragma once

#include <string>
#include <string_view>

#include "outputs/last_callers.h"
#include "outputs/output_spec.h"

namespace kestrel {

/// Every column fits a phone's width: the caller's name and place (the
/// last two cells of a row) wrap, between words where they can, and narrow
/// screens get narrower gaps.
inline constexpr std::string_view kCallsTableStyle =
    "tbody td:nth-last-child(-n+2) { white-space: normal; overflow-wrap: anywhere; "
    "min-width: 8ch; }\n"

    "@media (max-width: 40em) {\n"
    "  body { margin: 0.5rem; }\n"
    "  th, td { padding-right: 1ch; }\n"
    "}\n";

/// The HTML5 page of the list: a table with a caption, column headings and
/// one row per line, in the colours of the colour bulletin (the PC palette
/// in CSS custom properties), with no script, no web font and no outside
/// URL. A line that holds no call is one row of its text, as the bulletin
/// shows it.
std::string lastCallersPage(const OutputSpec& settings, std::string_view bbsName,
                            const LastCallers& list);

/// The table of such a page alone, under `caption`: the page's <table>
/// element and the line end after it, for every page that lists calls.
std::string callsTable(const OutputSpec& settings, const std::string& caption,
                       const LastCallers& list);

}  // namespace kestrel
