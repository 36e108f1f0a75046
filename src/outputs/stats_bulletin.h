// The usage statistics as a bulletin for the board's callers.
#pragma once

#include <string>
#include <string_view>

#include "outputs/output_spec.h"
#include "stats/usage_counts.h"

namespace kestrel {

/// The bytes of a "/STATS" bulletin: the box with the BBS name, the share
/// of calls per hour of the day over the period as 24 bars, the calls of
/// the last 14 days as bars, the totals beside them, and with
/// `settings.showNode` the calls per node. The bars are code page 437
/// blocks with each bar's number above it, so a monochrome caller reads the
/// same; "/COLOR" adds the board's colour codes and "/CLS" the clear-screen
/// line, as in every bulletin. At most 24 lines of at most 79 characters,
/// each ended with CR LF: it fits an 80 x 25 screen.
std::string statsBulletinText(const OutputSpec& settings, std::string_view bbsName,
                              const UsageCounts& counts);

}  // namespace kestrel
