// The InterBBS last callers as outputs: the text bulletin in the board's
// frame, the web page (/HTML) and the JSON document (/JSON), each from the
// posts the store keeps, newest first.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "interbbs/received_store.h"
#include "outputs/output_spec.h"

namespace kestrel {

/// The versioned name of the JSON document's layout; its schema ships as
/// schema/interbbs-callers.schema.json.
inline constexpr std::string_view kInterbbsSchema = "kestrel-interbbs-callers/1";

/// The bulletin: the box with the BBS name, "INTERBBS LAST n CALLERS", a
/// column header, one line per post (at most `settings.count`), then the
/// boards heard from with their addresses and calls, and "<EOF>"; with the
/// colour codes under "/COLOR" and the clear-screen line under "/CLS". No
/// "@" of a post reaches the bulletin, so no post can colour it, clear the
/// caller's screen or show the board's own codes.
std::string interbbsBulletinText(const OutputSpec& settings, std::string_view bbsName,
                                 std::span<const ReceivedCall> calls);

/// The page: the posts as a table and the boards heard from as a second.
/// `updated` (RFC 3339) is when the list last changed.
std::string interbbsPageText(const OutputSpec& settings, std::string_view bbsName,
                             std::span<const ReceivedCall> calls, const std::string& updated);

/// The document: schema, bbs, updated, count, calls (alias, board, date as
/// yyyy-mm-dd, time as hh:mm, shown date and time as the post gave them,
/// location, system, address) and boards (board, address, calls).
std::string interbbsJsonText(const OutputSpec& settings, std::string_view bbsName,
                             std::span<const ReceivedCall> calls, const std::string& updated);

}  // namespace kestrel
