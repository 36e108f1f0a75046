#include "outputs/last_callers_page.h"
#include "outputs/page_frame.h"
#include "outputs/todays_callers.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

// A day's calls as the list the last callers' table draws.
LastCallers listOf(const std::vector<LoggedCall>& calls) {
  LastCallers list;
  list.count = static_cast<int>(calls.size());
  for (const LoggedCall& call : calls) {
    DatedCall dated;
    dated.call = call;
    dated.baudKnown = true;
    list.lines.push_back({"", dated});
  }
  return list;
}

std::string caption(std::string_view day, const CivilTime& date, std::size_t calls) {
  return std::string(day) + ", " + isoDate(date) + ": " + std::to_string(calls) +
         (calls == 1 ? " call" : " calls");
}

}  // namespace

std::string todaysCallersPage(const OutputSpec& settings, std::string_view bbsName,
                              const TodaysCallers& days) {
  return pageStart(bbsName, "Today's callers", kTodaysCallersPage, kCallsTableStyle) +
         callsTable(settings, caption("Today", days.today, days.todays.size()),
                    listOf(days.todays)) +
         callsTable(settings, caption("Yesterday", days.yesterday, days.yesterdays.size()),
                    listOf(days.yesterdays)) +
         pageEnd(days.updated);
}

}  // namespace kestrel
