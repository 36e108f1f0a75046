#include "outputs/last_callers_text.h"

#include <algorithm>
#include <array>

#include "callers/history_line.h"
#include "outputs/bulletin_frame.h"
#include "outputs/colour_codes.h"

namespace kestrel {

namespace {

// One run of colour of a caller line: its colour and its columns (from 1,
// `last` included; npos: to the end of the line).
struct ColourRun {
  ColourCode code;
  std::size_t first, last;
};

// The runs of colour history_line.h shows, with the node column and
// without it; with colour off and the node column on they make up the
// history line itself.
constexpr std::array<ColourRun, 6> kRunsWithNode = {{
    {kCodeWhite, kHistoryDate.column, kHistoryTime.column - 1},
    {kCodeLightCyan, kHistoryTime.column, kHistoryNode.column},
    {kCodeWhite, kHistoryNode.column + 1, kHistoryRate.column - 1},
    {kCodeLightCyan, kHistoryRate.column, kHistoryBar.column - 1},
    {kCodeLightRed, kHistoryBar.column, kHistoryName.column - 1},
    {kCodeLightCyan, kHistoryName.column, std::string_view::npos},
}};
constexpr std::array<ColourRun, 5> kRunsWithoutNode = {{
    {kCodeWhite, kHistoryDate.column, kHistoryTime.column - 1},
    {kCodeLightCyan, kHistoryTime.column, kHistoryNode.column},
    {kCodeWhite, kHistoryRate.column, kHistoryBar.column - 1},
    {kCodeLightRed, kHistoryBar.column, kHistoryName.column - 1},
    {kCodeLightCyan, kHistoryName.column, std::string_view::npos},
}};

// Appends one caller line in `runs`, each behind its colour code when
// `colour` is set: the line's size is worked out first and the runs are
// copied into it, so a line grows the text once.
void appendCallerLine(std::string& out, std::span<const ColourRun> runs, bool colour,
                      std::string_view line) {
  std::array<std::string_view, kRunsWithNode.size()> parts;
  std::size_t size = kLineEnd.size();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    parts[i] = historyColumns(line, runs[i].first, runs[i].last);
    size += parts[i].size() + (colour ? kColourCodeLength : 0);
  }
  const std::size_t at = out.size();
  out.resize(at + size);
  char* to = out.data() + at;
  auto put = [&](std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), to);
    to += bytes.size();
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (colour) put(runs[i].code.view());
    put(parts[i]);
  }
  put(kLineEnd);
}

}  // namespace

CallerLines::CallerLines(const OutputSpec& form, std::span<const std::string_view> lines) {
  text.reserve(lines.size() * 112);
  ends.reserve(lines.size());
  const std::span<const ColourRun> runs =
      form.showNode ? std::span<const ColourRun>(kRunsWithNode) : kRunsWithoutNode;
  for (const std::string_view line : lines) {
    appendCallerLine(text, runs, form.color, line);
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
