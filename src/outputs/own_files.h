// Which existing files a run may replace: only what KESTREL itself writes.
// A WRITE= name that leads to any other file of the board (the user base, a
// message base, a door's drop file) is skipped, so one typo in a path never
// destroys a file. Each form recognises its own files by their structure.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

/// How much of a file's start and end the forms look at.
inline constexpr std::size_t kOwnHeadBytes = 2048;
inline constexpr std::size_t kOwnTailBytes = 64;

/// A text bulletin in KESTREL's layout (the last callers, the statistics;
/// any switches, any version, the seed layout): the clear-screen line, the
/// box around a name, CR LF at the end.
bool ownsBulletin(std::string_view head, std::string_view tail);
/// A page KESTREL writes: its head and its closing lines.
bool ownsPage(std::string_view head, std::string_view tail);
/// A JSON document KESTREL writes: its schema's name first, "}" last.
bool ownsDocument(std::string_view head, std::string_view tail);

/// An Atom feed KESTREL writes: its XML declaration and feed element first,
/// the feed's end last.
bool ownsFeed(std::string_view head, std::string_view tail);

}  // namespace kestrel
