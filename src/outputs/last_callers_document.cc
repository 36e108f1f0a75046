#include "outputs/last_callers_document.h"

#include <vector>

#include "host/cp437.h"
#include "services/web_text.h"

namespace kestrel {

std::string lastCallersDocument(std::string_view bbsName, const LastCallers& list) {
  std::vector<const DatedCall*> shown;
  for (const ListedLine& l : list.lines)
    if (l.call) shown.push_back(&*l.call);
  std::string doc = "{\"schema\":\"" + std::string(kLastCallersSchema) + "\"";
  doc += ",\"bbs\":" + jsonString(cp437ToUnicode(bbsName));
  doc += ",\"updated\":" + jsonString(list.updated);
  doc += ",\"count\":" + std::to_string(shown.size());
  doc += ",\"calls\":[";
  doc.reserve(doc.size() + shown.size() * 220);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    doc += i ? ",\n" : "\n";
    appendCallJson(doc, shown[i]->call, shown[i]->baudKnown, shown[i]->yearInferred);
  }
  doc += shown.empty() ? "]}\n" : "\n]}\n";
  return doc;
}

}  // namespace kestrel
