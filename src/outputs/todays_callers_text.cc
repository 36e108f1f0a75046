#include <vector>

#include "callers/history_line.h"
#include "host/ascii_text.h"
#include "host/cp437.h"
#include "outputs/bulletin_frame.h"
#include "outputs/colour_codes.h"
#include "outputs/last_callers_text.h"
#include "outputs/todays_callers.h"

namespace kestrel {

namespace {

// "TODAY, 12/26/2026: 3 CALLS".
std::string dayTitle(std::string_view day, const CivilTime& date, std::size_t calls) {
  return std::string(day) + ", " + twoDigits(date.month) + "/" + twoDigits(date.day) + "/" +
         std::to_string(date.year) + ": " + std::to_string(calls) +
         (calls == 1 ? " CALL" : " CALLS");
}

}  // namespace

std::string todaysCallersText(const OutputSpec& settings, std::string_view bbsName,
                              const TodaysCallers& days) {
  const std::string_view none;
  auto code = [&](const ColourCode& c) { return settings.color ? c.view() : none; };
  std::string out = bulletinHead(settings, bbsName);
  auto line = [&](std::string_view text) { out.append(text).append(kLineEnd); };
  auto day = [&](std::string_view name, const CivilTime& date,
                 const std::vector<LoggedCall>& calls) {
    line(" ");
    line(std::string(code(kCodeYellow)) + " " + dayTitle(name, date, calls.size()));
    if (calls.empty()) return;
    line(std::string(code(kCodeYellow)) + " Date   Time   " + (settings.showNode ? "Node " : "") +
         " Baud   Caller                    From");
    line(std::string(code(kCodeLightRed)) + repeated(205, kHistoryLineWidth));
    // Each call in the columns of the history line it was saved as.
    std::vector<std::string> lines;
    for (const LoggedCall& call : calls) lines.push_back(historyLineOf(call));
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    out.append(CallerLines(settings, views).first(static_cast<int>(views.size())));
  };
  day("TODAY", days.today, days.todays);
  day("YESTERDAY", days.yesterday, days.yesterdays);
  line(" ");
  line(std::string(code(kCodeLightGreen)) + "<EOF>");
  return out;
}

}  // namespace kestrel
