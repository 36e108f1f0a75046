#include "outputs/interbbs_outputs.h"

#include <algorithm>
#include <vector>

#include "host/cp437.h"
#include "outputs/bulletin_frame.h"
#include "outputs/colour_codes.h"
#include "outputs/page_frame.h"
#include "services/calendar.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

constexpr char kDoubleBar = static_cast<char>(205);

/// The posts listed: the newest `settings.count`.
std::span<const ReceivedCall> listed(const OutputSpec& settings,
                                     std::span<const ReceivedCall> calls) {
  return calls.first(std::min(calls.size(), static_cast<std::size_t>(std::max(0, settings.count))));
}

/// A post's field in a bulletin column: no "@", padded or cut to `width`.
std::string column(std::string_view text, std::size_t width) {
  std::string out;
  for (char c : text)
    if (c != kColourCodeMark) out += c;
  out.resize(width, ' ');
  return out;
}

std::string rightAlignedNumber(int n, std::size_t width) {
  std::string text = std::to_string(n);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

/// The call's date and time on the posting board's calendar.
CivilTime calledAt(const ReceivedCall& c) {
  return calendarTimeAt(c.called);
}

std::string utf8(std::string_view cp437) {
  return cp437ToUtf8(cp437);
}

}  // namespace

std::string interbbsBulletinText(const OutputSpec& settings, std::string_view bbsName,
                                 std::span<const ReceivedCall> calls) {
  const auto code = [&](const ColourCode& c) {
    return settings.color ? std::string(c.view()) : std::string();
  };
  const std::span<const ReceivedCall> shown = listed(settings, calls);
  const std::string rule = code(kCodeLightRed) + std::string(79, kDoubleBar) + "\r\n";
  std::string out = bulletinHead(settings, bbsName);
  out += " \r\n" + code(kCodeYellow) + std::string(28, ' ') + "INTERBBS LAST " +
         std::to_string(shown.size()) + " CALLERS\r\n \r\n";
  out += code(kCodeYellow) +
         " Date     Time   Caller           Board                Location         System\r\n";
  out += rule;
  for (const ReceivedCall& c : shown) {
    const PostFields& f = c.fields;
    out += code(kCodeWhite) + " " + column(f.date, 8) + " " + code(kCodeLightCyan) +
           column(f.time, 6) + " " + code(kCodeWhite) + column(f.alias, 16) + " " +
           code(kCodeYellow) + column(f.board, 20) + " " + code(kCodeLightCyan) +
           column(f.location, 16) + " " + column(f.system, 7) + "\r\n";
  }
  const std::vector<HeardBoard> boards = heardBoards(calls);
  out += " \r\n" + code(kCodeYellow) + std::string(28, ' ') + "BOARDS HEARD FROM\r\n \r\n";
  out += code(kCodeYellow) +
         " Board                          Address                                  Calls\r\n";
  out += rule;
  for (const HeardBoard& b : boards)
    out += code(kCodeYellow) + " " + column(b.board, 30) + " " + code(kCodeLightCyan) +
           column(b.address, 40) + " " + code(kCodeWhite) + rightAlignedNumber(b.calls, 5) + "\r\n";
  out += " \r\n" + code(kCodeLightGreen) + "<EOF>\r\n";
  return out;
}

std::string interbbsPageText(const OutputSpec& settings, std::string_view bbsName,
                             std::span<const ReceivedCall> calls, const std::string& updated) {
  const std::span<const ReceivedCall> shown = listed(settings, calls);
  const auto td = [](std::string_view cls, std::string_view text) {
    return "<td class=\"" + std::string(cls) + "\">" + htmlEscaped(utf8(text)) + "</td>";
  };
  std::string page = pageStart(bbsName, "InterBBS last callers", "interbbs-callers", {});
  page += "<table id=\"interbbs-callers\">\n<caption class=\"c0E\">InterBBS last " +
          std::to_string(shown.size()) +
          " callers</caption>\n<thead>\n<tr class=\"c0E\"><th scope=\"col\">Date</th>"
          "<th scope=\"col\">Time</th><th scope=\"col\">Caller</th><th scope=\"col\">Board</th>"
          "<th scope=\"col\">Location</th><th scope=\"col\">System</th></tr>\n</thead>\n<tbody>\n";
  for (const ReceivedCall& c : shown) {
    const CivilTime at = calledAt(c);
    const PostFields& f = c.fields;
    page += "<tr><td class=\"c0F\"><time datetime=\"" + isoDate(at) + "T" + isoTimeOfDay(at) +
            "\">" + htmlEscaped(f.date) + "</time></td>" + td("c0B", f.time) + td("c0F", f.alias) +
            td("c0E", f.board) + td("c0B", f.location) + td("c0B", f.system) + "</tr>\n";
  }
  page +=
      "</tbody>\n</table>\n<table id=\"interbbs-boards\">\n<caption class=\"c0E\">Boards heard "
      "from</caption>\n<thead>\n<tr class=\"c0E\"><th scope=\"col\">Board</th>"
      "<th scope=\"col\">Address</th><th scope=\"col\" class=\"rate\">Calls</th></tr>\n"
      "</thead>\n<tbody>\n";
  for (const HeardBoard& b : heardBoards(calls))
    page += "<tr>" + td("c0E", b.board) + td("c0B", b.address) + "<td class=\"c0F rate\">" +
            std::to_string(b.calls) + "</td></tr>\n";
  page += "</tbody>\n</table>\n" + pageEnd(updated);
  return page;
}

std::string interbbsJsonText(const OutputSpec& settings, std::string_view bbsName,
                             std::span<const ReceivedCall> calls, const std::string& updated) {
  const std::span<const ReceivedCall> shown = listed(settings, calls);
  std::string doc = "{\"schema\":\"" + std::string(kInterbbsSchema) + "\"";
  doc += ",\"bbs\":" + jsonString(utf8(bbsName));
  doc += ",\"updated\":" + jsonString(updated);
  doc += ",\"count\":" + std::to_string(shown.size());
  doc += ",\"calls\":[";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const PostFields& f = shown[i].fields;
    const CivilTime at = calledAt(shown[i]);
    doc += i ? ",\n" : "\n";
    doc += "{\"alias\":" + jsonString(utf8(f.alias)) + ",\"board\":" + jsonString(utf8(f.board)) +
           ",\"date\":\"" + isoDate(at) + "\",\"time\":\"" + isoTimeOfDay(at) +
           "\",\"shown\":" + jsonString(utf8(f.date + " " + f.time)) +
           ",\"location\":" + jsonString(utf8(f.location)) +
           ",\"system\":" + jsonString(utf8(f.system)) +
           ",\"address\":" + jsonString(utf8(f.address)) + "}";
  }
  doc += shown.empty() ? "]" : "\n]";
  doc += ",\"boards\":[";
  const std::vector<HeardBoard> boards = heardBoards(calls);
  for (std::size_t i = 0; i < boards.size(); ++i) {
    doc += i ? ",\n" : "\n";
    doc += "{\"board\":" + jsonString(utf8(boards[i].board)) +
           ",\"address\":" + jsonString(utf8(boards[i].address)) +
           ",\"calls\":" + std::to_string(boards[i].calls) + "}";
  }
  doc += boards.empty() ? "]}\n" : "\n]}\n";
  return doc;
}

}  // namespace kestrel
