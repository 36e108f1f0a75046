#include "outputs/last_callers_page.h"

#include "host/ascii_text.h"
#include "host/cp437.h"
#include "outputs/page_frame.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

std::string shownDate(const CivilTime& d) {
  return twoDigits(d.month) + "/" + twoDigits(d.day) + "/" + std::to_string(d.year);
}

// " 2:03pm" as the bulletins show it, without the padding.
std::string shownTime(const CivilTime& time) {
  const int h = time.hour;
  const int shown = h > 12 ? h - 12 : h == 0 ? 12 : h;
  return std::to_string(shown) + ":" + twoDigits(time.minute) + (h >= 12 ? "pm" : "am");
}

std::string cell(Colour c, std::string_view extraClass, const std::string& content) {
  std::string td = "<td class=\"" + className(c);
  if (!extraClass.empty()) td += " " + std::string(extraClass);
  return td + "\">" + content + "</td>";
}

std::string heading(std::string_view text, std::string_view extraClass = {}) {
  std::string th = "<th scope=\"col\"";
  if (!extraClass.empty()) th += " class=\"" + std::string(extraClass) + "\"";
  return th + ">" + std::string(text) + "</th>";
}

}  // namespace

std::string lastCallersPage(const OutputSpec& settings, std::string_view bbsName,
                            const LastCallers& list) {
  const std::string title = "Last " + std::to_string(settings.count) + " callers";
  return pageStart(bbsName, title, {}, kCallsTableStyle) + callsTable(settings, title, list) +
         pageEnd(list.updated);
}

std::string callsTable(const OutputSpec& settings, const std::string& caption,
                       const LastCallers& list) {
  std::string page = "<table>\n<caption" + classAttribute(kHeading) + ">" + htmlEscaped(caption) +
                     "</caption>\n<thead>\n<tr" + classAttribute(kHeading) + ">" + heading("Date") +
                     heading("Time");
  if (settings.showNode) page += heading("Node", "rate");
  page += heading("Rate", "rate") + heading("Caller", "bar") + heading("From") +
          "</tr>\n</thead>\n<tbody>\n";
  // Without the node column the rate takes the node column's colour.
  const Colour rateColour = settings.showNode ? kCallerColumns : kNodeColumn;
  for (const ListedLine& l : list.lines) {
    if (!l.call) {
      page += "<tr><td colspan=\"" + std::to_string(settings.showNode ? 6 : 5) + "\" class=\"" +
              className(kCallerColumns) + "\">" + htmlEscaped(cp437ToUnicode(trimmed(l.line))) +
              "</td></tr>\n";
      continue;
    }
    const LoggedCall& c = l.call->call;
    page += "<tr>";
    page += cell(kDateColumn, "", timeElement(isoDate(c.date), shownDate(c.date)));
    page +=
        cell(kTimeColumn, "",
             c.time && c.when ? timeElement(*c.when, shownTime(*c.time)) : std::string("\u2014"));
    if (settings.showNode) page += cell(kNodeColumn, "rate", std::to_string(c.node));
    page += cell(rateColour, "rate", htmlEscaped(c.rate));
    page += cell(kCallerColumns, "bar", htmlEscaped(c.name));
    page += cell(kCallerColumns, "", htmlEscaped(c.location));
    page += "</tr>\n";
  }
  return page + "</tbody>\n</table>\n";
}

}  // namespace kestrel
