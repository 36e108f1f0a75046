#include "outputs/bulletin_frame.h"

#include <algorithm>

#include "host/ascii_text.h"
#include "outputs/colour_codes.h"

namespace kestrel {

std::string bulletinHead(const OutputSpec& settings, std::string_view bbsName) {
  const std::string_view none;
  auto code = [&](const ColourCode& c) { return settings.color ? c.view() : none; };
  std::string out;
  auto line = [&](std::string_view text) { out.append(text).append(kLineEnd); };

  if (settings.clearScreen)
    line(settings.color ? kClearScreenCode : "\f");
  else
    line("");

  const int width = static_cast<int>(bbsName.size()) + 2;
  const std::string indent(boxIndent(bbsName), ' ');
  auto boxLine = [&](std::string_view middle) {
    std::string s;
    s.append(code(kCodeGrey)).append(indent).append(code(kCodeWhiteOnBlue)).append(middle);
    line(s.append(code(kCodeGrey)));
  };
  boxLine(repeated(201, 1) + repeated(205, width) + repeated(187, 1));
  boxLine(repeated(186, 1) + " " + std::string(bbsName) + " " + repeated(186, 1));
  boxLine(repeated(200, 1) + repeated(205, width) + repeated(188, 1));
  return out;
}

std::size_t boxIndent(std::string_view bbsName) {
  const int width = static_cast<int>(bbsName.size()) + 2;
  return static_cast<std::size_t>(std::max(0, (80 - width) / 2));
}

}  // namespace kestrel
