// The call log: every logged call, one JSON line each, kept for as long as
// the board keeps the file. The history holds only month and day; the log
// keeps the year, and everything that reads the board's past reads it here.
//
// A line, UTF-8, fields in this order:
//
//   {"node":3,"name":"JOHN SMITH","location":"Seattle, WA","rate":"28800",
//    "baud":28800,"date":"2026-12-25","time":"14:03",
//    "when":"2026-12-25T14:03:00+01:00"}
//
// | field      | what it holds                                                |
// |------------|--------------------------------------------------------------|
// | `node`     | the node the call came in on, 1 to 255                       |
// | `name`     | the caller's name as stored, trimmed, code page 437 as UTF-8 |
// |            | (byte 255, the no-break space, as U+00A0)                    |
// | `location` | the location as shown in the bulletins, trimmed, as UTF-8    |
// | `rate`     | the rate column's text: TRANSLATE= applied, "LOCAL" for 0    |
// | `baud`     | the rate the node record holds, 0 to 65535                   |
// | `date`     | the call's date, yyyy-mm-dd                                  |
// | `time`     | hh:mm on a 24-hour clock; null when the record's time is bad |
// | `when`     | date, time and the host's UTC offset then; null with `time`  |
//
// The security level is never written. Readers ignore fields they do not
// know, so later versions may add some at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "callers/callers.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

class Host;
class LogFile;

/// One call of the log.
struct LoggedCall {
  int node = 0;
  std::string name;
  std::string location;
  std::string rate;
  int baud = 0;
  CivilTime date;                 ///< year, month and day
  std::optional<CivilTime> time;  ///< hour and minute, when the record's time was valid
  std::optional<std::string> when;
};

/// The one rule of the same call, for the log and for the outputs that
/// find a stored call in it: the same node, month and day (and year, where
/// both know it: a year of 0 is not known), the same time of day or both
/// without one, and the same caller's name.
bool sameCall(const LoggedCall& a, const LoggedCall& b);

/// A call as one JSON object, its fields in the log's order: the log's
/// line, and a call of the "/JSON" document, which adds `dateInferred` and
/// writes a `baud` it does not know as null.
std::string callJson(const LoggedCall& call, bool baudKnown = true,
                     std::optional<bool> dateInferred = std::nullopt);
/// Appends callJson(call, baudKnown, dateInferred) to `out`.
void appendCallJson(std::string& out, const LoggedCall& call, bool baudKnown = true,
                    std::optional<bool> dateInferred = std::nullopt);

/// The log's entry for a call, built from the record: name, location and
/// rate as its history line holds them (trailing blanks removed, code page
/// 437 turned into Unicode), the stored rate, the full date, and the time
/// with the host's UTC offset then.
LoggedCall loggedCallFor(const CallerRecord& caller);

/// The history line of a logged call, as the run that logged it wrote it
/// into the save file: the log keeps every text the line shows.
std::string historyLineOf(const LoggedCall& call);

/// The longest line a reader takes; a longer one is skipped. A call's line
/// stays far below it even with every character escaped.
inline constexpr std::size_t kLongestLogLine = 4096;

/// The call's line, ending in "\n".
std::string callLogLine(const LoggedCall& call);

/// What of a call a reader keeps. A line is a call or not alike for both.
enum class CallFields {
  All,
  /// Node, date and time, what the usage counts take: the texts (name,
  /// location, rate, `when`) are checked and left empty.
  Counted,
};

/// The call a line holds (without its line end), when it holds one: a JSON
/// object with the fields above, each of its type, date and time real ones.
std::optional<LoggedCall> parseCallLogLine(std::string_view line,
                                           CallFields fields = CallFields::All);

/// Reads the log a piece at a time, in bounded memory whatever its size,
/// from its start or from its end. Lines that do not parse (one torn by a
/// crash, one written by hand, one too long) are skipped and counted. A
/// log that does not exist yet reads as empty. Read failures raise
/// RunFailure.
class CallLogReader {
 public:
  enum class Order {
    OldestFirst,  ///< from the start of the file
    NewestFirst,  ///< from its end: the newest calls cost the least
  };
  CallLogReader(Host& host, std::string_view dosName, Order order);
  ~CallLogReader();
  CallLogReader(const CallLogReader&) = delete;
  CallLogReader& operator=(const CallLogReader&) = delete;

  /// The next call, or nothing at the end of the log.
  std::optional<LoggedCall> next(CallFields fields = CallFields::All);
  /// How many lines so far did not parse.
  int skipped() const { return skipped_; }

 private:
  std::optional<std::string_view> nextLine();
  std::optional<std::string_view> nextLineFromEnd();
  std::optional<std::string_view> nextLineFromStart();
  bool readPiece();

  std::unique_ptr<LogFile> file_;
  Order order_;
  std::int64_t position_ = 0;  ///< where the next piece is read from (or ends)
  std::string pending_;        ///< bytes read and not yet handed out
  /// From the end: how many bytes at the start of `pending_` are not yet
  /// handed out (the last line handed out follows them).
  std::size_t held_ = 0;
  std::string line_;       ///< the line handed out last
  bool overlong_ = false;  ///< the line being read passed kLongestLogLine
  bool finished_ = false;
  int skipped_ = 0;
};

}  // namespace kestrel
