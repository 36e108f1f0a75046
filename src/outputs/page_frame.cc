#include "outputs/page_frame.h"

#include <cstdio>

#include "host/cp437.h"
#include "services/web_text.h"

namespace kestrel {

Colour colourOf(ColourCode code) {
  const int both = colourCodeAt(code.view());
  return {both / 16, both % 16};
}

const Colour kBox = colourOf(kCodeWhiteOnBlue);
const Colour kHeading = colourOf(kCodeYellow);
const Colour kDateColumn = colourOf(kCodeWhite);
const Colour kTimeColumn = colourOf(kCodeLightCyan);
const Colour kNodeColumn = colourOf(kCodeWhite);
const Colour kCallerColumns = colourOf(kCodeLightCyan);
const Colour kRule = colourOf(kCodeLightRed);
const Colour kEnd = colourOf(kCodeLightGreen);

std::string className(Colour c) {
  // A colour's two halves are 0 to 15 each, one hex digit.
  constexpr std::string_view kHex = "0123456789ABCDEF";
  return {'c', kHex[static_cast<std::size_t>(c.background & 15)],
          kHex[static_cast<std::size_t>(c.foreground & 15)]};
}

std::string classAttribute(Colour c) {
  return " class=\"" + className(c) + "\"";
}

namespace {

// The PC text palette, colours 0 to 15, as the board's callers see it.
constexpr std::string_view kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

const Colour kUsed[] = {kBox, kHeading, kDateColumn, kTimeColumn, kCallerColumns, kEnd};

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

}  // namespace

std::string timeElement(const std::string& datetime, const std::string& shown) {
  std::string element;
  appendTimeElement(element, datetime, shown);
  return element;
}

void appendTimeElement(std::string& out, std::string_view datetime, std::string_view shown) {
  out += "<time datetime=\"";
  appendHtmlEscaped(out, datetime);
  out += "\">";
  appendHtmlEscaped(out, shown);
  out += "</time>";
}

std::string pageStart(std::string_view bbsName, std::string_view title, std::string_view kind,
                      std::string_view style) {
  const std::string name = htmlEscaped(cp437ToUnicode(bbsName));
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

}  // namespace kestrel
