// The usage statistics as a web page with charts, and as data.
#pragma once

#include <string>
#include <string_view>

#include "stats/usage_counts.h"

namespace kestrel {

/// The class of the <html> element of a statistics page.
inline constexpr std::string_view kUsageStatsPage = "kestrel-usage-stats";

/// A "/STATS /HTML" page: the same two charts as the bulletin, each an
/// inline SVG (role="img", a <title> and a <desc>, every bar's value
/// written as text beside it) with a table of the same numbers beside it for
/// screen readers, then the totals and the calls per node, in the board's
/// page (pageStart, pageEnd). `bbsName` is the board's code page 437 text.
/// UTF-8, self-contained: no script, no file fetched. `updated` is when
/// the counts last changed, in RFC 3339.
std::string statsPageText(std::string_view bbsName, const UsageCounts& counts,
                          const std::string& updated);

/// The versioned name of the JSON document's layout; the schema that
/// describes it ships as schema/usage-stats.schema.json.
inline constexpr std::string_view kUsageStatsSchema = "kestrel-usage-stats/1";

/// A "/STATS /JSON" document: the period, the 24 hours, the 14 days, the
/// totals and the calls per node, one object, UTF-8, ending in a line feed.
std::string statsJsonText(std::string_view bbsName, const UsageCounts& counts,
                          const std::string& updated);

}  // namespace kestrel
