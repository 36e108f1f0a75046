#include "outputs/last_callers_page.h"

#include "host/ascii_text.h"
#include "host/cp437.h"
#include "outputs/page_frame.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

// "12/25/2026".
std::string shownDate(const CivilTime& d) {
  return twoDigits(d.month) + "/" + twoDigits(d.day) + "/" + std::to_string(d.year);
}

// " 2:03pm" as the bulletins show it, without the padding.
std::string shownTime(const CivilTime& time) {
  const int h = time.hour;
  const int shown = h > 12 ? h - 12 : h == 0 ? 12 : h;
  return std::to_string(shown) + ":" + twoDigits(time.minute) + (h >= 12 ? "pm" : "am");
}

// `<td class="cBF extra">`: the start of a cell in a colour of the bulletin.
void openCell(std::string& out, Colour c, std::string_view extraClass) {
  out += "<td class=\"";
  out += className(c);
  if (!extraClass.empty()) out.append(" ").append(extraClass);
  out += "\">";
}

// A cell of text, escaped.
void textCell(std::string& out, Colour c, std::string_view extraClass, std::string_view text) {
  openCell(out, c, extraClass);
  appendHtmlEscaped(out, text);
  out += "</td>";
}

std::string heading(std::string_view text, std::string_view extraClass = {}) {
  std::string th = "<th scope=\"col\"";
  if (!extraClass.empty()) th += " class=\"" + std::string(extraClass) + "\"";
  return th + ">" + std::string(text) + "</th>";
}

// One row of a call.
void callRow(std::string& out, const LoggedCall& c, bool showNode, Colour rateColour) {
  out += "<tr>";
  openCell(out, kDateColumn, "");
  appendTimeElement(out, isoDate(c.date), shownDate(c.date));
  out += "</td>";
  openCell(out, kTimeColumn, "");
  if (c.time && c.when)
    appendTimeElement(out, *c.when, shownTime(*c.time));
  else
    out += "\u2014";
  out += "</td>";
  if (showNode) {
    openCell(out, kNodeColumn, "rate");
    out += std::to_string(c.node);
    out += "</td>";
  }
  textCell(out, rateColour, "rate", c.rate);
  textCell(out, kCallerColumns, "bar", c.name);
  textCell(out, kCallerColumns, "", c.location);
  out += "</tr>\n";
}

}  // namespace

std::string lastCallersPage(const OutputSpec& settings, std::string_view bbsName,
                            const LastCallers& list) {
  const std::string title = "Last " + std::to_string(settings.count) + " callers";
  std::string page = pageStart(bbsName, title, {}, kCallsTableStyle);
  page += callsTable(settings, title, list);
  page += pageEnd(list.updated);
  return page;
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
  page.reserve(page.size() + list.lines.size() * 400);
  for (const ListedLine& l : list.lines) {
    if (l.call) {
      callRow(page, l.call->call, settings.showNode, rateColour);
      continue;
    }
    page += "<tr><td colspan=\"" + std::to_string(settings.showNode ? 6 : 5) + "\" class=\"" +
            className(kCallerColumns) + "\">" + htmlEscaped(cp437ToUnicode(trimmed(l.line))) +
            "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n";
  return page;
}

}  // namespace kestrel
