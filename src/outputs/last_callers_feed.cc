#include "outputs/last_callers_feed.h"

#include <map>

#include "host/cp437.h"
#include "services/calendar.h"
#include "services/name_uuid.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

// Text in an element: markup escaped, controls (no XML character) replaced.
void appendXmlText(std::string& out, std::string_view utf8) {
  appendHtmlEscaped(out, utf8);
}

// An element of text and the line end after it.
void element(std::string& out, std::string_view name, std::string_view text) {
  out.append("<").append(name).append(">");
  appendXmlText(out, text);
  out.append("</").append(name).append(">\n");
}

// "JOHN SMITH from Seattle, WA".
std::string callTitle(const LoggedCall& c) {
  return c.location.empty() ? c.name : c.name + " from " + c.location;
}

// The call's time; for a call without one, its day's start, which the
// entry's text says.
std::string callMoment(const LoggedCall& c) {
  if (c.when) return *c.when;
  return localRfc3339Text(CivilTime{c.date.year, c.date.month, c.date.day, 0, 0, 0});
}

// What the entry's text says after the call's title: " called node 3 at
// 28800 on 2026-12-25 at 14:03.", all of it ASCII but the rate.
std::string callTextAfterTitle(const LoggedCall& c) {
  std::string text =
      " called node " + std::to_string(c.node) + " at " + c.rate + " on " + isoDate(c.date);
  return text + (c.time ? " at " + isoTimeOfDay(*c.time) : std::string(", the time not known")) +
         ".";
}

}  // namespace

std::string lastCallersFeed(std::string_view bbsName, std::string_view fileName,
                            const LastCallers& list) {
  const std::string board = cp437ToUnicode(bbsName);
  std::string feed =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  feed.reserve(list.lines.size() * 700);
  element(feed, "id", nameUuidUrn("feed\n" + board + "\n" + std::string(fileName)));
  element(feed, "title", board);
  element(feed, "subtitle", "Last " + std::to_string(list.count) + " callers");
  element(feed, "updated", list.updated);
  feed += "<author><name>";
  appendXmlText(feed, board);
  feed += "</name></author>\n";
  feed += "<generator>KESTREL</generator>\n";
  // A call's id is made of what makes it the call it is; calls that share
  // all of it (two without a time in one day) are told apart by their turn.
  std::map<std::string, int> seen;
  for (const ListedLine& l : list.lines) {
    if (!l.call) continue;
    const LoggedCall& c = l.call->call;
    std::string key = "call\n" + board + "\n" + std::to_string(c.node) + "\n" + isoDate(c.date) +
                      "\n" + (c.time ? isoTimeOfDay(*c.time) : std::string("-")) + "\n" + c.name;
    if (const int n = ++seen[key]; n > 1) key += "\n" + std::to_string(n);
    const std::string moment = callMoment(c);
    const std::string title = callTitle(c);
    feed += "<entry>\n";
    element(feed, "id", nameUuidUrn(key));
    element(feed, "title", title);
    element(feed, "updated", moment);
    element(feed, "published", moment);
    // The text is the title and the rest: escaped in two parts, as the
    // rest starts with a blank.
    feed += "<content type=\"text\">";
    appendXmlText(feed, title);
    appendXmlText(feed, callTextAfterTitle(c));
    feed += "</content>\n</entry>\n";
  }
  feed += "</feed>\n";
  return feed;
}

}  // namespace kestrel
