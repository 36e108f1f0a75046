#include "outputs/web_outputs.h"

#include <algorithm>
#include <cstdio>

#include "callers/stored_call.h"
#include "host/clock.h"
#include "host/cp437.h"
#include "outputs/collapse.h"
#include "outputs/colour_codes.h"

namespace kestrel {

namespace {

// The PC text palette, colours 0 to 15, as the board's callers see it.
constexpr std::string_view kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// A colour of the colour bulletin: background and foreground.
struct Colour {
  int background, foreground;
};

Colour colourOf(ColourCode code) {
  const int both = colourCodeAt(code.view());
  return {both / 16, both % 16};
}

// Where the colour bulletin puts each colour.
const Colour kBox = colourOf(kCodeWhiteOnBlue);
const Colour kHeading = colourOf(kCodeYellow);
const Colour kDateColumn = colourOf(kCodeWhite);
const Colour kTimeColumn = colourOf(kCodeLightCyan);
const Colour kNodeColumn = colourOf(kCodeWhite);
const Colour kCallerColumns = colourOf(kCodeLightCyan);
const Colour kRule = colourOf(kCodeLightRed);
const Colour kEnd = colourOf(kCodeLightGreen);
const Colour kUsed[] = {kBox, kHeading, kDateColumn, kTimeColumn, kCallerColumns, kEnd};

std::string className(Colour c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "c%X%X", c.background, c.foreground);
  return buf;
}

std::string classAttribute(Colour c) {
  return " class=\"" + className(c) + "\"";
}

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string shownDate(const CivilTime& d) {
  return twoDigits(d.month) + "/" + twoDigits(d.day) + "/" + std::to_string(d.year);
}

// " 2:03pm" as the bulletins show it, without the padding.
std::string shownTime(const StoredCall& call) {
  const int h = *call.hour;
  const int shown = h > 12 ? h - 12 : h == 0 ? 12 : h;
  return std::to_string(shown) + ":" + twoDigits(*call.minute) + (h >= 12 ? "pm" : "am");
}

// "2026-12-25 14:05" of an RFC 3339 text.
std::string shownMoment(const std::string& rfc3339) {
  if (rfc3339.size() < 16) return rfc3339;
  return rfc3339.substr(0, 10) + " " + rfc3339.substr(11, 5);
}

std::string styleSheet() {
  std::string css = ":root {\n";
  for (int i = 0; i < 16; ++i)
    css += "  --pc-" + std::to_string(i) + ": " + std::string(kPalette[i]) + ";\n";
  css +=
      "}\n"
      "body { margin: 1rem; background: var(--pc-0); color: var(--pc-7); "
      "font-family: monospace; }\n"
      "h1 { display: inline-block; margin: 0 0 1rem; padding: 0.25rem 1rem; font-size: 1.25rem; "
      "border: 3px double currentColor; }\n"
      "table { border-collapse: collapse; }\n"
      "caption { padding: 0.25rem 0; text-align: left; font-weight: bold; }\n"
      "th { text-align: left; font-weight: normal; "
      "border-bottom: 3px double var(--pc-" +
      std::to_string(kRule.foreground) +
      "); }\n"
      "th, td { padding: 0.1rem 1.5ch 0.1rem 0; white-space: nowrap; }\n"
      "td.rate, th.rate { text-align: right; }\n"
      "td.bar, th.bar { border-left: 1px solid var(--pc-" +
      std::to_string(kRule.foreground) + "); padding-left: 1ch; }\n";
  for (Colour c : kUsed) {
    css += "." + className(c) + " { color: var(--pc-" + std::to_string(c.foreground) +
           "); background: var(--pc-" + std::to_string(c.background) + "); }\n";
  }
  return css;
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

std::string timeElement(const std::string& datetime, const std::string& shown) {
  return "<time datetime=\"" + htmlEscaped(datetime) + "\">" + htmlEscaped(shown) + "</time>";
}

std::span<const DatedCall> listedCalls(const OutputSpec& settings,
                                       std::span<const DatedCall> calls) {
  return calls.first(std::min(calls.size(), static_cast<std::size_t>(std::max(0, settings.count))));
}

std::string jsonCall(const DatedCall& d) {
  const StoredCall& c = d.call;
  std::string out = "{\"node\":" + std::to_string(c.node);
  out += ",\"name\":" + jsonString(cp437ToUtf8(c.name));
  out += ",\"location\":" + jsonString(cp437ToUtf8(c.location));
  out += ",\"rate\":" + jsonString(cp437ToUtf8(c.rate));
  out += ",\"baud\":" + (d.baud ? std::to_string(*d.baud) : std::string("null"));
  out += ",\"date\":\"" + isoDate(d.date) + "\"";
  out += ",\"time\":";
  if (c.hour) {
    CivilTime t;
    t.hour = *c.hour, t.minute = *c.minute;
    out += "\"" + isoTimeOfDay(t) + "\"";
  } else {
    out += "null";
  }
  out += ",\"when\":" + (d.when && c.hour ? jsonString(*d.when) : std::string("null"));
  out += std::string(",\"dateInferred\":") + (d.yearInferred ? "true" : "false") + "}";
  return out;
}

}  // namespace

OutputContext outputMoment(Host& host) {
  OutputContext context;
  const LocalTime now = localNow(host);
  context.today = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  context.now = localRfc3339Text(context.today);
  return context;
}

OutputContext outputContext(Host& host, const Config& config) {
  OutputContext context = outputMoment(host);
  if (config.callLogPath.empty()) return context;
  CallLogReader reader(host, config.callLogPath, CallLogReader::Order::NewestFirst);
  while (context.logged.size() < static_cast<std::size_t>(kLoggedCallsRead)) {
    std::optional<LoggedCall> call = reader.next();
    if (!call) break;
    context.logged.push_back(std::move(*call));
  }
  return context;
}

std::string webOutputText(const OutputSpec& settings, std::string_view bbsName,
                          const CallerHistory& history, const OutputContext& context) {
  std::vector<StoredCall> stored;
  for (std::size_t slot = 0; slot < history.size() && !history[slot].empty(); ++slot) {
    if (std::optional<StoredCall> call = readStoredCall(history[slot]))
      stored.push_back(std::move(*call));
  }
  std::vector<DatedCall> dated = datedCalls(stored, context.today, context.logged);
  if (settings.collapseMinutes > 0) {
    const std::vector<bool> shown = callsShown(dated, settings.collapseMinutes);
    std::vector<DatedCall> kept;
    for (std::size_t i = 0; i < dated.size(); ++i) {
      if (shown[i]) kept.push_back(std::move(dated[i]));
    }
    dated = std::move(kept);
  }
  const std::span<const DatedCall> listed = listedCalls(settings, dated);
  std::string updated = context.now;
  for (const DatedCall& d : listed) {
    if (d.when && d.call.hour) {
      updated = *d.when;
      break;
    }
  }
  return settings.form == OutputForm::Json ? jsonDocument(settings, bbsName, dated, updated)
                                           : htmlPage(settings, bbsName, dated, updated);
}

std::string pageStart(std::string_view bbsName, std::string_view title, std::string_view kind,
                      std::string_view style) {
  const std::string name = htmlEscaped(cp437ToUtf8(bbsName));
  std::string html = "<html lang=\"en\"";
  if (!kind.empty()) html += " class=\"" + std::string(kind) + "\"";
  return "<!doctype html>\n" + html +
         ">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         name + " \u2014 " + htmlEscaped(title) + "</title>\n<style>\n" + styleSheet() +
         std::string(style) + "</style>\n</head>\n<body>\n<header>\n<h1" + classAttribute(kBox) +
         ">" + name + "</h1>\n</header>\n<main>\n";
}

std::string pageEnd(const std::string& updated) {
  return "</main>\n<footer>\n<p" + classAttribute(kEnd) + ">Updated " +
         timeElement(updated, shownMoment(updated)) + "</p>\n</footer>\n</body>\n</html>\n";
}

std::string htmlPage(const OutputSpec& settings, std::string_view bbsName,
                     std::span<const DatedCall> calls, const std::string& updated) {
  const std::string title = "Last " + std::to_string(settings.count) + " callers";
  std::string page = pageStart(bbsName, title, {}, {}) + "<table>\n<caption" +
                     classAttribute(kHeading) + ">" + title + "</caption>\n<thead>\n<tr" +
                     classAttribute(kHeading) + ">" + heading("Date") + heading("Time");
  if (settings.showNode) page += heading("Node", "rate");
  page += heading("Rate", "rate") + heading("Caller", "bar") + heading("From") +
          "</tr>\n</thead>\n<tbody>\n";
  // Without the node column the rate takes the node column's colour.
  const Colour rateColour = settings.showNode ? kCallerColumns : kNodeColumn;
  for (const DatedCall& d : listedCalls(settings, calls)) {
    const StoredCall& c = d.call;
    page += "<tr>";
    page += cell(kDateColumn, "", timeElement(isoDate(d.date), shownDate(d.date)));
    page += cell(kTimeColumn, "",
                 c.hour && d.when ? timeElement(*d.when, shownTime(c)) : std::string("\u2014"));
    if (settings.showNode) page += cell(kNodeColumn, "rate", std::to_string(c.node));
    page += cell(rateColour, "rate", htmlEscaped(cp437ToUtf8(c.rate)));
    page += cell(kCallerColumns, "bar", htmlEscaped(cp437ToUtf8(c.name)));
    page += cell(kCallerColumns, "", htmlEscaped(cp437ToUtf8(c.location)));
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n" + pageEnd(updated);
  return page;
}

std::string jsonDocument(const OutputSpec& settings, std::string_view bbsName,
                         std::span<const DatedCall> calls, const std::string& updated) {
  const std::span<const DatedCall> shown = listedCalls(settings, calls);
  std::string doc = "{\"schema\":\"" + std::string(kLastCallersSchema) + "\"";
  doc += ",\"bbs\":" + jsonString(cp437ToUtf8(bbsName));
  doc += ",\"updated\":" + jsonString(updated);
  doc += ",\"count\":" + std::to_string(shown.size());
  doc += ",\"calls\":[";
  for (std::size_t i = 0; i < shown.size(); ++i) doc += (i ? ",\n" : "\n") + jsonCall(shown[i]);
  doc += shown.empty() ? "]}\n" : "\n]}\n";
  return doc;
}

}  // namespace kestrel
