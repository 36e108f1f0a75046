// The last callers as a JSON document ("/JSON").
#pragma once

#include <string>
#include <string_view>

#include "outputs/last_callers.h"

namespace kestrel {

/// The versioned name of the JSON document's layout; the schema that
/// describes it ships as schema/last-callers.schema.json.
inline constexpr std::string_view kLastCallersSchema = "kestrel-last-callers/1";

/// The JSON document of the list's calls: schema, bbs, updated, count and
/// calls, newest first, one call to a line.
std::string lastCallersDocument(std::string_view bbsName, const LastCallers& list);

}  // namespace kestrel
