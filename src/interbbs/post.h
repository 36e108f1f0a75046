// One InterBBS last-callers post: the message a board sends into the shared
// echo area after each call, in either of the two layouts in use, and the
// messages of that area as a tosser stored them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/calendar.h"

namespace kestrel {

/// The fields of a post, unscrambled: the date as MM/DD/YY, the time as
/// hh:mm and "a" or "p" (07:04a).
struct PostFields {
  std::string alias;
  std::string board;
  std::string date;
  std::string time;
  std::string location;
  std::string system;
  std::string address;  ///< the board's telnet host[:port]
};

/// The sender, receiver and subject every post carries.
inline constexpr std::string_view kPostFrom = "ibbslastcall";
inline constexpr std::string_view kPostTo = "All";
inline constexpr std::string_view kPostSubject = "ibbslastcall-data";

/// One message of the echo area as the tosser stored it.
struct AreaMessage {
  std::uint32_t number = 0;  ///< its number in the base or its *.MSG file
  std::string from;
  std::string to;
  std::string subject;
  std::string msgid;   ///< the MSGID's text ("1:2/3 0badcafe"), "" without one
  std::string origin;  ///< the sender's network address as text, "" when unknown
  /// When it was written: the sender's local date and time, counted as
  /// seconds from 1970-01-01 00:00 on that calendar.
  std::int64_t written = 0;
  std::string text;  ///< the body, lines ended by CR, LF or CR LF
};

/// Why a message of the area is not listed.
enum class DropReason {
  NotAPost,     ///< another sender, receiver or subject
  NoBegin,      ///< no BEGIN line
  TooFewLines,  ///< fewer than the seven fields
  NoAlias,      ///< the caller's alias is empty
  NoBoard,      ///< the board's name is empty
  BadDate,      ///< a date that is no calendar date
  BadTime,      ///< a time that is no time of day
  FutureDate,   ///< a call later than the latest time anywhere now
  Duplicate,    ///< a MSGID or (alias, board, minute) already listed
  OwnPost,      ///< this board's own post read back
  Forgotten,    ///< a caller this board was asked to forget
};
inline constexpr int kDropReasons = 11;

/// A few words for a reason, as --check shows it ("too few lines").
std::string_view dropReasonText(DropReason reason);
/// The reason's key in the store and in documents ("too-few-lines").
std::string_view dropReasonKey(DropReason reason);
std::optional<DropReason> dropReasonOfKey(std::string_view key);

/// A post read from the area, ready to list.
struct ReceivedCall {
  PostFields fields;
  std::string msgid;
  /// When it was written and the call it names, both as seconds on the
  /// sender's calendar (see AreaMessage::written); the call to the minute.
  std::int64_t written = 0;
  std::int64_t called = 0;
  int layout = 1;
};

/// A post read, or why it is dropped.
struct PostReading {
  std::optional<ReceivedCall> call;
  DropReason reason = DropReason::NotAPost;
};

/// Reads one message. `now` is this board's local time in the same count
/// of seconds, `utcOffsetSeconds` its offset from UTC (the second layout
/// gives the call in seconds since the epoch). Duplicates and own posts
/// are the store's to find.
PostReading readPost(const AreaMessage& message, std::int64_t now, int utcOffsetSeconds);

/// The body of a post in the first layout: ">>> BEGIN", the seven fields
/// scrambled, ">>> END", each line ended by CR.
std::string postBody(const PostFields& fields);

/// True when the text is an IPv4 or IPv6 address (with a port or not):
/// a caller's address that a field must never show.
bool looksLikeIpAddress(std::string_view text);

/// A field made fit to list: control characters dropped, blanks at the
/// ends removed, at most `width` bytes, and nothing when it is an IP
/// address.
std::string cleanField(std::string_view text, std::size_t width);

/// The longest field kept.
inline constexpr std::size_t kFieldWidth = 40;

}  // namespace kestrel
