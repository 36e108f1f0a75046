#include "outputs/output_spec.h"

#include <cstdint>
#include <limits>

#include "host/ascii_text.h"
#include "host/run_failure.h"
#include "services/number_text.h"

namespace kestrel {

namespace {

// The value of a number switch ("/COUNT=", "/DAYS=", "/COLLAPSE="), its fraction
// dropped: one from 1 to `most`, or `otherwise` for any other. A number
// beyond the 16-bit range is an overflow.
int switchNumber(std::string_view number, int most, int otherwise) {
  const auto value = truncatedValue(numericValue(number));
  if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
      *value > std::numeric_limits<std::int16_t>::max())
    raiseFailure(kFailOverflow);
  return *value < 1 || *value > most ? otherwise : static_cast<int>(*value);
}

}  // namespace

OutputSpec outputSpecFor(std::string_view entry, int index) {
  OutputSpec settings;
  if (index == 0) {
    settings.fileName = entry;
    settings.showNode = true;
    return settings;
  }
  const std::size_t blank = entry.find(' ');
  if (blank == std::string_view::npos) {
    settings.fileName = entry;
    return settings;
  }
  settings.fileName = entry.substr(0, blank);
  const std::string text = upperCased(entry);
  settings.color = text.find("/COLOR") != std::string::npos;
  settings.clearScreen = text.find("/CLS") != std::string::npos;
  settings.showNode = text.find("/SHOWNODE") != std::string::npos;
  constexpr std::string_view kCount = "/COUNT=";
  if (const std::size_t at = text.find(kCount); at != std::string::npos)
    settings.count =
        switchNumber(std::string_view(text).substr(at + kCount.size()), kMaxListed, kMaxListed);
  constexpr std::string_view kDays = "/DAYS=";
  if (const std::size_t at = text.find(kDays); at != std::string::npos)
    settings.days = switchNumber(std::string_view(text).substr(at + kDays.size()), kMaxStatsDays,
                                 kDefaultStatsDays);
  constexpr std::string_view kCollapse = "/COLLAPSE=";
  if (const std::size_t at = text.find(kCollapse); at != std::string::npos)
    settings.collapseMinutes =
        switchNumber(std::string_view(text).substr(at + kCollapse.size()), kMaxCollapseMinutes, 0);
  std::size_t first = std::string::npos;
  for (const ContentSwitch& s : kContentSwitches) {
    if (const std::size_t at = text.find(s.name); at < first)
      first = at, settings.content = s.content;
  }
  first = std::string::npos;
  for (const FormSwitch& s : kFormSwitches) {
    if (const std::size_t at = text.find(s.name); at < first) first = at, settings.form = s.form;
  }
  return settings;
}

}  // namespace kestrel
