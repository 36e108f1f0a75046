#include "outputs/last_callers_document.h"

#include <vector>

#include "host/cp437.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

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

std::string lastCallersDocument(std::string_view bbsName, const LastCallers& list) {
  std::vector<const DatedCall*> shown;
  for (const ListedLine& l : list.lines)
    if (l.call) shown.push_back(&*l.call);
  std::string doc = "{\"schema\":\"" + std::string(kLastCallersSchema) + "\"";
  doc += ",\"bbs\":" + jsonString(cp437ToUtf8(bbsName));
  doc += ",\"updated\":" + jsonString(list.updated);
  doc += ",\"count\":" + std::to_string(shown.size());
  doc += ",\"calls\":[";
  for (std::size_t i = 0; i < shown.size(); ++i) doc += (i ? ",\n" : "\n") + jsonCall(*shown[i]);
  doc += shown.empty() ? "]}\n" : "\n]}\n";
  return doc;
}

}  // namespace kestrel
