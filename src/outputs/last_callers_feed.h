// The last callers as an Atom feed ("/ATOM", RFC 4287), for feed readers.
#pragma once

#include <string>
#include <string_view>

#include "outputs/last_callers.h"

namespace kestrel {

/// The feed of the list's calls: the board's name as its title and
/// author, an id that stays the same for this output of this board
/// (`fileName` is the output's name), and one entry per call, newest
/// first, each with an id that stays the same for that call, its time in
/// RFC 3339 with the host's offset then, and its fields as text. UTF-8,
/// every text escaped.
std::string lastCallersFeed(std::string_view bbsName, std::string_view fileName,
                            const LastCallers& list);

}  // namespace kestrel
