#include "outputs/last_callers_text.h"

#include <algorithm>

#include "callers/history_line.h"
#include "outputs/bulletin_frame.h"
#include "outputs/colour_codes.h"

namespace kestrel {

namespace {

// Appends one caller line in the runs of colour history_line.h shows; with
// colour off and the node column on it is the history line itself.
void appendCallerLine(std::string& out, const OutputSpec& settings, std::string_view line) {
  const std::string_view none;
  auto code = [&](const ColourCode& c) { return settings.color ? c.view() : none; };
  out.append(code(kCodeWhite)).append(historyColumns(line, 1, kHistoryTime.column - 1));
  out.append(code(kCodeLightCyan))
      .append(historyColumns(line, kHistoryTime.column, kHistoryNode.column));
  if (settings.showNode) {
    out.append(code(kCodeWhite))
        .append(historyColumns(line, kHistoryNode.column + 1, kHistoryRate.column - 1));
    out.append(code(kCodeLightCyan));
  } else {
    out.append(code(kCodeWhite));
  }
  out.append(historyColumns(line, kHistoryRate.column, kHistoryBar.column - 1));
  out.append(code(kCodeLightRed))
      .append(historyColumns(line, kHistoryBar.column, kHistoryName.column - 1));
  out.append(code(kCodeLightCyan)).append(historyColumns(line, kHistoryName.column));
  out.append(kLineEnd);
}

}  // namespace

CallerLines::CallerLines(const OutputSpec& form, std::span<const std::string_view> lines) {
  text.reserve(lines.size() * 112);
  ends.reserve(lines.size());
  for (const std::string_view line : lines) {
    appendCallerLine(text, form, line);
    ends.push_back(text.size());
  }
}

std::string_view CallerLines::first(int count) const {
  const std::size_t n = std::min(ends.size(), static_cast<std::size_t>(std::max(0, count)));
  return std::string_view(text).substr(0, n ? ends[n - 1] : 0);
}

std::string lastCallersText(const OutputSpec& settings, std::string_view bbsName,
                            std::string_view callerLines) {
  const std::string_view none;
  auto code = [&](const ColourCode& c) { return settings.color ? c.view() : none; };
  std::string out;
  // The frame and the column header come to well under 1 KB beside the name;
  // one allocation holds the whole bulletin.
  out.reserve(1024 + 3 * bbsName.size() + callerLines.size());
  appendBulletinHead(out, settings, bbsName);

  out.append(" ").append(kLineEnd);
  out.append(code(kCodeYellow)).append(29, ' ').append("LOG OF LAST ");
  out.append(std::to_string(settings.count)).append(" CALLERS").append(kLineEnd);
  out.append(" ").append(kLineEnd);
  out.append(code(kCodeYellow)).append(" Date   Time   ");
  if (settings.showNode) out.append("Node ");
  out.append(" Baud   Caller                    From").append(kLineEnd);
  out.append(code(kCodeLightRed)).append(kHistoryLineWidth, static_cast<char>(205));
  out.append(kLineEnd);
  out.append(callerLines);
  out.append(" ").append(kLineEnd).append(code(kCodeLightGreen)).append("<EOF>").append(kLineEnd);
  return out;
}

std::string lastCallersText(const OutputSpec& settings, std::string_view bbsName,
                            const LastCallers& list) {
  std::vector<std::string_view> lines;
  lines.reserve(list.lines.size());
  for (const ListedLine& l : list.lines) lines.push_back(l.line);
  return lastCallersText(settings, bbsName, CallerLines(settings, lines).first(list.count));
}

}  // namespace kestrel
