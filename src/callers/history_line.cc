#include "callers/history_line.h"

#include <algorithm>

#include "host/ascii_text.h"

namespace kestrel {

namespace {

// Bytes that would end or split a line of a text file.
bool breaksLine(char c) {
  return c == '\r' || c == '\n' || c == '\0' || c == 26;
}

}  // namespace

std::string formatNodeColumn(int node) {
  return rightAligned(std::to_string(node), kHistoryNode.width);
}

std::string lineText(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  std::replace_if(out.begin(), out.end(), breaksLine, ' ');
  return out;
}

std::string composeHistoryLine(const HistoryLineText& text) {
  std::string line;
  line.reserve(kHistoryLineWidth + 2);
  line.append(text.date.substr(0, kHistoryDate.width)).append(" ");
  line.append(text.time).append(" ");
  line.append(formatNodeColumn(text.node)).append(" ");
  line.append(text.rate).append(" ");
  line.append(1, kHistoryBarByte).append(" ");
  line.append(text.name).append(" ").append(text.location);
  if (line.size() > kHistoryLineWidth) line.resize(kHistoryLineWidth);
  std::replace_if(line.begin(), line.end(), breaksLine, ' ');
  return line;
}

std::string_view storedCallerName(std::string_view line) {
  const std::size_t bar = line.find(kHistoryBarByte);
  if (bar == std::string_view::npos) return {};
  const std::size_t from = std::min(bar + (kHistoryName.column - kHistoryBar.column), line.size());
  return line.substr(from, kHistoryName.width);
}

bool sameHistoryCall(std::string_view a, std::string_view b) {
  return historyCallKey(a) == historyCallKey(b);
}

std::string historyCallKey(std::string_view line) {
  std::string key(historyColumns(line, 1, kHistoryKeyWidth));
  key.resize(kHistoryKeyWidth, '\0');  // a short line never meets a name
  key.append(trimmedRight(storedCallerName(line)));
  return key;
}

}  // namespace kestrel
