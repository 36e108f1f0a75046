// The last callers for the web: a self-contained HTML page ("/HTML") and a
// JSON document ("/JSON"), each written in place of a text bulletin.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bulletin/call_dates.h"
#include "bulletin/output_spec.h"

namespace kestrel {

/// The versioned name of the JSON document's layout; the schema that
/// describes it ships as schema/last-callers.schema.json.
inline constexpr std::string_view kLastCallersSchema = "kestrel-last-callers/1";

/// The HTML5 page of the newest `settings.count` calls: a table with a
/// caption, column headings and one row per call, in the colours of the
/// colour bulletin (the PC palette in CSS custom properties), with no
/// script, no web font and no outside URL. `updated` is when it was made,
/// in RFC 3339.
std::string htmlPage(const OutputSpec& settings, std::string_view bbsName,
                     std::span<const DatedCall> calls, const std::string& updated);

/// The JSON document of the newest `settings.count` calls: schema, bbs,
/// updated, count and calls, newest first, one call to a line.
std::string jsonDocument(const OutputSpec& settings, std::string_view bbsName,
                         std::span<const DatedCall> calls, const std::string& updated);

}  // namespace kestrel
