#include "host/cp437.h"
#include "outputs/todays_callers.h"
#include "services/web_text.h"

namespace kestrel {

std::string todaysCallersDocument(std::string_view bbsName, const TodaysCallers& days) {
  std::string doc = "{\"schema\":\"" + std::string(kTodaysCallersSchema) + "\"";
  doc += ",\"bbs\":" + jsonString(cp437ToUnicode(bbsName));
  doc += ",\"updated\":" + jsonString(days.updated);
  auto day = [&](std::string_view name, const CivilTime& date,
                 const std::vector<LoggedCall>& calls) {
    doc += ",\"" + std::string(name) + "\":{\"date\":\"" + isoDate(date) + "\",\"calls\":[";
    for (std::size_t i = 0; i < calls.size(); ++i) {
      doc += i ? ",\n" : "\n";
      appendCallJson(doc, calls[i]);
    }
    doc += calls.empty() ? "]}" : "\n]}";
  };
  day("today", days.today, days.todays);
  day("yesterday", days.yesterday, days.yesterdays);
  return doc + "}\n";
}

}  // namespace kestrel
