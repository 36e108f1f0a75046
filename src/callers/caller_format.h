// The display forms of a call's fields and its history line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "callers/callers.h"
#include "callers/node_record.h"
#include "config/config.h"

namespace kestrel {

/// The days-per-month table (February is set per converted year).
std::array<int, 12> loadMonthLengths();

/// The location as shown: the words proper-cased, a trailing period
/// dropped, a state code behind a blank or comma upper-cased; texts of 3
/// characters or fewer unchanged.
std::string formatLocation(std::string_view stored);

/// The connect rate in 5 characters: "LOCAL" for 0, otherwise the first
/// matching translation applied and the number right-aligned (a longer
/// number keeps its last five characters).
std::string formatBaudRate(std::uint16_t rate, std::span<const BaudTranslation> translations);

/// The date `dayCount` days after 1 January 1900 as mm/dd/yy. Sets the
/// February entry of `monthLengths` for the year converted.
std::string formatCallDate(std::uint16_t dayCount, std::array<int, 12>& monthLengths);

/// The time of day as " h:mmam" / "hh:mmpm"; "00:00" for a value outside
/// 0 to 86,399 seconds.
std::string formatCallTime(std::int32_t seconds);

/// The node number right-aligned in 5 characters.
std::string formatNodeColumn(int node);

/// The call's line in the history and the bulletins (79 characters, 77 when
/// the time is "00:00"). Line breaks, NULs and end-of-file marks in the
/// caller's texts are written as blanks, so the line stays one whole line.
std::string historyLine(const CallerRecord& record);

/// The call of a node record in its display forms: the location formatted,
/// the rate translated, date and time converted, name and location padded
/// to 25 characters.
CallerRecord callerRecordFrom(const NodeRecordValues& stored, int node,
                              std::span<const BaudTranslation> translations,
                              std::array<int, 12>& monthLengths);

}  // namespace kestrel
