#include "bulletin/bulletin_writer.h"

#include <algorithm>

#include "console/console.h"
#include "host/ascii_text.h"
#include "host/files.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Positions `first` to `last` (from 1) of a history line; empty past its end.
std::string_view slice(std::string_view line, std::size_t first, std::size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// Appends one caller line; with colour off and the node column on it is
// the history line itself.
void appendCallerLine(std::string& out, const OutputSpec& settings, std::string_view line) {
  const std::string_view none;
  auto code = [&](std::string_view c) { return settings.color ? c : none; };
  out.append(code("@0F@")).append(slice(line, 1, 6));
  out.append(code("@0B@")).append(slice(line, 7, 15));
  if (settings.showNode) {
    out.append(code("@0F@")).append(slice(line, 16, 20));
    out.append(code("@0B@"));
  } else {
    out.append(code("@0F@"));
  }
  out.append(slice(line, 21, 26));
  out.append(code("@0C@")).append(slice(line, 27, 28));
  out.append(code("@0B@")).append(slice(line, 29, std::string_view::npos));
  out.append(kLineEnd);
}

}  // namespace

std::string bulletinText(const OutputSpec& settings, std::string_view bbsName,
                         const CallerHistory& history) {
  const std::string_view none;
  auto code = [&](std::string_view c) { return settings.color ? c : none; };
  std::string out;
  // Room for the header and every caller line with its colour codes.
  out.reserve(1024 + static_cast<std::size_t>(settings.count) * 112);
  auto line = [&](std::string_view text) { out.append(text).append(kLineEnd); };

  if (settings.clearScreen)
    line(settings.color ? "@CLS@" : "\f");
  else
    line("");

  // A name too long to centre puts the box at column 1, still full width.
  const int width = static_cast<int>(bbsName.size()) + 2;
  const std::string indent(static_cast<std::size_t>(std::max(0, (80 - width) / 2)), ' ');
  auto boxLine = [&](std::string_view middle) {
    std::string s;
    s.append(code("@07@")).append(indent).append(code("@1F@")).append(middle);
    line(s.append(code("@07@")));
  };
  boxLine(repeated(201, 1) + repeated(205, width) + repeated(187, 1));
  boxLine(repeated(186, 1) + " " + std::string(bbsName) + " " + repeated(186, 1));
  boxLine(repeated(200, 1) + repeated(205, width) + repeated(188, 1));

  line(" ");
  line(std::string(code("@0E@")) + std::string(29, ' ') + "LOG OF LAST " +
       std::to_string(settings.count) + " CALLERS");
  line(" ");
  line(std::string(code("@0E@")) + " Date   Time   " + (settings.showNode ? "Node " : "") +
       " Baud   Caller                    From");
  line(std::string(code("@0C@")) + repeated(205, 79));
  for (int slot = 0; slot < settings.count && slot < static_cast<int>(history.size()); ++slot) {
    if (history[slot].empty()) break;
    appendCallerLine(out, settings, history[slot]);
  }
  line(" ");
  line(std::string(code("@0A@")) + "<EOF>");
  return out;
}

void writeBulletins(Console& console, Host& host, const Config& config,
                    const CallerHistory& history) {
  console.clearBand(kWorkTop, kWorkBottom);
  console.setColour(15, 0);
  console.writeAt(7, 10, " Writing output files:");
  int listed = 0;
  const int last = std::min(config.outputCount, kMaxOutputs);
  for (int i = 0; i <= last; ++i) {
    const std::string& entry = config.outputs[i];
    if (entry.empty()) continue;
    const OutputSpec settings = outputSpecFor(entry, i);
    if (i >= 1) {
      const std::string number = rightAligned(std::to_string(i), 2);
      console.writeAt(kListTop + listed, 15,
                      std::string(10, ' ') + "#" + number + " " + settings.fileName);
      console.lineEnd();
      if (++listed == kListRows) {
        console.timedPause(1);
        console.clearBand(kListTop - 1, kWorkBottom);
        listed = 0;
      }
    }
    ReplacedFile file(host, settings.fileName, i == 0);
    file.write(bulletinText(settings, config.bbsName, history));
    file.commit();
  }
}

}  // namespace kestrel
