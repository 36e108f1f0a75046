// The display forms of a call's fields and its history line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "callers/callers.h"
#include "callers/history_line.h"
#include "callers/node_record.h"
#include "config/config.h"
#include "services/calendar.h"

namespace kestrel {

/// The location as shown: the words proper-cased, a trailing period
/// dropped, a state code behind a blank or comma upper-cased; texts of 3
/// characters or fewer unchanged.
std::string formatLocation(std::string_view stored);

/// The connect rate in 5 characters: "LOCAL" for 0, otherwise the first
/// matching translation applied: its label, or its number right-aligned
/// (a longer number keeps its last five characters).
std::string formatBaudRate(std::uint16_t rate, std::span<const BaudTranslation> translations);

/// The date `dayCount` days after 1 January 1900, year included.
CivilTime callDate(std::uint16_t dayCount);

/// The date `dayCount` days after 1 January 1900 as mm/dd/yy.
std::string formatCallDate(std::uint16_t dayCount);

/// The time of day as " h:mmam" / "hh:mmpm"; "00:00" for a value outside
/// 0 to 86,399 seconds.
std::string formatCallTime(std::int32_t seconds);

/// The call's line in the history and the bulletins (79 characters, 77 when
/// the time is "00:00"), laid out as history_line.h shows.
std::string historyLine(const CallerRecord& record);

/// The call of a node record in its display forms: the location formatted,
/// the rate translated, date and time converted, name and location padded
/// to 25 characters.
CallerRecord callerRecordFrom(const NodeRecordValues& stored, int node,
                              std::span<const BaudTranslation> translations);

}  // namespace kestrel
