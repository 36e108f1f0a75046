// The InterBBS callers this board has heard of: the newest posts read from
// the echo area, kept in a file of KESTREL's own beside the save file with
// the number of the last message read, so each run reads only what is new.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interbbs/post.h"

namespace kestrel {

/// What the last read of the area found.
struct ReadTally {
  int found = 0;   ///< messages read
  int listed = 0;  ///< posts added to the list
  std::array<int, kDropReasons> dropped{};
  int unreadable = 0;  ///< messages whose header or text is broken
  std::string fault;   ///< why the area could not be read, "" when it could
};

/// The store's contents.
struct ReceivedStore {
  /// The area the pointer counts in ("JAM C:\FIDO\FSXDAT"); another area
  /// named in the settings starts the count afresh.
  std::string source;
  std::uint32_t lastRead = 0;
  std::vector<ReceivedCall> calls;  ///< newest first
  ReadTally tally;
  /// The serials of this board's newest posts, oldest first: a call whose
  /// serial is here has its packet, whatever became of the file since.
  std::vector<std::uint32_t> posted;
  /// Why the last post could not be written, "" when it was.
  std::string postFault;
};

/// How many of this board's own posts the store remembers.
inline constexpr std::size_t kPostedKept = 50;

/// Notes a post of this board's, forgetting the oldest beyond kPostedKept.
void notePosted(ReceivedStore& store, std::uint32_t serial);
bool wasPosted(const ReceivedStore& store, std::uint32_t serial);

/// How posts are weighed against the list and this board.
struct MergeRules {
  std::string ownAddress;  ///< this board's network address as text
  std::string ownBoard;    ///< this board's name as its posts give it
  std::string ownTelnet;   ///< this board's telnet address as its posts give it
  std::int64_t now = 0;    ///< local time, as seconds on the calendar
  int utcOffsetSeconds = 0;
  int keep = 100;
  /// Whether an alias is one this board was asked to forget; none when unset.
  std::function<bool(std::string_view alias)> isForgotten;
};

/// The default and the largest number of posts kept.
inline constexpr int kDefaultKept = 100;
inline constexpr int kMostKept = 1000;

/// Reads the area's new messages into the store: each post read, own posts
/// and duplicates (by MSGID, then by alias, board and minute) dropped, the
/// list sorted newest written first and cut to `rules.keep`. The tally of
/// this read replaces the store's unless it found nothing.
void mergeMessages(ReceivedStore& store, std::span<const AreaMessage> messages,
                   const MergeRules& rules);

/// The store's file: a first line naming it, then one line for the area,
/// the last-read number, the tally, each of this board's posts, and each
/// post read, every field separated by
/// a tab, every line ended by CR LF.
std::string storeText(const ReceivedStore& store);

/// The store read back; a line that does not parse is passed over, a file
/// that is no store gives an empty one.
ReceivedStore parsedStore(std::string_view text);

/// The boards the list has heard from: their name, address and calls.
struct HeardBoard {
  std::string board;
  std::string address;
  int calls = 0;
};
/// In order of the most calls, then of the name.
std::vector<HeardBoard> heardBoards(std::span<const ReceivedCall> calls);

}  // namespace kestrel
