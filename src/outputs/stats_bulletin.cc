#include "outputs/stats_bulletin.h"

#include <algorithm>
#include <array>
#include <vector>

#include "callers/history_line.h"
#include "host/ascii_text.h"
#include "outputs/bulletin_frame.h"
#include "outputs/colour_codes.h"

namespace kestrel {

namespace {

constexpr char kFullBlock = static_cast<char>(219);
constexpr char kLowerHalfBlock = static_cast<char>(220);

// The lines below the box: text laid out by column, each cell with its
// colour, written out with a colour code wherever the colour of a visible
// character changes.
constexpr int kWidth = static_cast<int>(kHistoryLineWidth);  // as wide as the callers' lines

struct Canvas {
  std::vector<std::string> text;
  std::vector<std::vector<ColourCode>> colour;

  explicit Canvas(int lines)
      : text(static_cast<std::size_t>(lines), std::string(kWidth, ' ')),
        colour(static_cast<std::size_t>(lines), std::vector<ColourCode>(kWidth, kCodeGrey)) {}

  /// Writes `s` from `column` (from 1) of `line` (from 0); what lies beyond
  /// the last column is dropped.
  void put(int line, int column, std::string_view s, const ColourCode& c) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(column - 1) + i;
      if (at >= kWidth) break;
      text[static_cast<std::size_t>(line)][at] = s[i];
      colour[static_cast<std::size_t>(line)][at] = c;
    }
  }

  void appendTo(std::string& out, bool withCodes) const {
    for (std::size_t l = 0; l < text.size(); ++l) {
      const std::string_view row = trimmedRight(text[l]);
      if (row.empty()) {
        out.append(" ").append(kLineEnd);
        continue;
      }
      std::string_view current;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (withCodes && row[i] != ' ' && colour[l][i].view() != current) {
          current = colour[l][i].view();
          out.append(current);
        }
        out.push_back(row[i]);
      }
      out.append(kLineEnd);
    }
  }
};

// A count in at most `width` characters: the digits, or thousands with a
// "k" for a count too wide for its place.
std::string shortCount(std::int64_t n, std::size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() <= width) return digits;
  return std::to_string(n / 1000) + "k";
}

// A bar of `halves` half rows (0 to 2 * rows) in a chart whose line `top`
// holds the numbers of the tallest bars and the `rows` lines below it the
// bars, with the bar's number just above its top.
void drawBar(Canvas& canvas, int top, int rows, int column, int width, int halves,
             std::string_view number, int numberColumn, const ColourCode& barColour) {
  for (int k = 0; k < rows; ++k) {
    const int line = top + rows - k;  // k = 0 is the bottom line
    const char block =
        halves >= 2 * (k + 1) ? kFullBlock : (halves == 2 * k + 1 ? kLowerHalfBlock : ' ');
    if (block != ' ')
      canvas.put(line, column, std::string(static_cast<std::size_t>(width), block), barColour);
  }
  const int used = (halves + 1) / 2;
  canvas.put(top + rows - used, numberColumn, number, kCodeWhite);
}

// Half rows for a count against the greatest count: rounded, and at least
// one for any call, so a quiet hour still shows.
int barHalves(std::int64_t value, std::int64_t greatest, int rows) {
  if (value <= 0 || greatest <= 0) return 0;
  const std::int64_t scale = 2 * rows;
  return static_cast<int>(
      std::max<std::int64_t>(1, (value * scale * 2 + greatest) / (greatest * 2)));
}

// The layout below the box.
constexpr int kHourTitle = 1;  // line 6 of the bulletin
constexpr int kHourChartTop = 2;
constexpr int kHourBarRows = 5;
constexpr int kHourLabels = kHourChartTop + kHourBarRows + 1;
constexpr int kDayTitle = kHourLabels + 2;
constexpr int kDayChartTop = kDayTitle + 1;
constexpr int kDayBarRows = 4;
constexpr int kDayLabels = kDayChartTop + kDayBarRows + 1;
constexpr int kWeekdayLabels = kDayLabels + 1;
constexpr int kNodeLine = kWeekdayLabels + 2;
constexpr int kChartLeft = 3;
constexpr int kPanelLeft = 61;

constexpr std::array<std::string_view, 7> kWeekdays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

void drawHours(Canvas& canvas, const UsageCounts& counts) {
  std::string title = "CALLS BY HOUR OF THE DAY (%), " + upperCased(periodText(counts));
  if (const auto since = countedSince(counts)) title += ", since " + isoDate(*since);
  canvas.put(kHourTitle, kChartLeft, title, kCodeYellow);
  const std::int64_t greatest = *std::max_element(counts.hourly.begin(), counts.hourly.end());
  for (int h = 0; h < kHoursPerDay; ++h) {
    const int slot = kChartLeft + 3 * h;
    const int halves =
        barHalves(counts.hourly[static_cast<std::size_t>(h)], greatest, kHourBarRows);
    const std::string share = std::to_string(hourSharePercent(counts, h));
    drawBar(canvas, kHourChartTop, kHourBarRows, slot + 1, 2, halves, share,
            slot + 3 - static_cast<int>(share.size()), kCodeLightCyan);
    canvas.put(kHourLabels, slot + 1, hourText(h).substr(0, 2), kCodeGrey);
  }
}

void drawDays(Canvas& canvas, const UsageCounts& counts) {
  canvas.put(kDayTitle, kChartLeft, "CALLS PER DAY, LAST 14 DAYS", kCodeYellow);
  const std::int64_t greatest = *std::max_element(counts.daily.begin(), counts.daily.end());
  for (int i = 0; i < kDailyBars; ++i) {
    const int slot = kChartLeft + 4 * i;
    const std::int64_t calls = counts.daily[static_cast<std::size_t>(i)];
    const std::string number = shortCount(calls, 4);
    const int numberColumn = number.size() <= 3 ? slot + 3 - static_cast<int>(number.size()) : slot;
    drawBar(canvas, kDayChartTop, kDayBarRows, slot + 1, 2, barHalves(calls, greatest, kDayBarRows),
            number, numberColumn, kCodeLightGreen);
    const CivilTime date = dailyBarDate(counts, i);
    const ColourCode& labelColour = i == kDailyBars - 1 ? kCodeWhite : kCodeGrey;
    canvas.put(kDayLabels, slot + 1, rightAligned(std::to_string(date.day), 2), labelColour);
    canvas.put(kWeekdayLabels, slot + 1, kWeekdays[static_cast<std::size_t>(weekday(date))],
               labelColour);
  }
}

void drawTotals(Canvas& canvas, const UsageCounts& counts) {
  canvas.put(kDayTitle, kPanelLeft, "TOTALS", kCodeYellow);
  int line = kDayChartTop;
  auto item = [&](std::string_view label, const std::string& value) {
    canvas.put(line, kPanelLeft, label, kCodeLightCyan);
    const int valueColumn = std::max(kPanelLeft + static_cast<int>(label.size()) + 1,
                                     kWidth + 1 - static_cast<int>(value.size()));
    canvas.put(line, valueColumn, value, kCodeWhite);
    ++line;
  };
  auto hour = [](std::optional<int> h) { return h ? hourText(*h) : std::string("-"); };
  item(counts.days == 1 ? "Today" : "In " + std::to_string(counts.days) + " days",
       std::to_string(counts.periodCalls));
  if (counts.days != 1) item("Today", std::to_string(counts.todayCalls));
  item("Busiest hour", hour(busiestHour(counts)));
  item("Quietest hour", hour(quietestHour(counts)));
  if (counts.untimedCalls > 0) item("Time unknown", std::to_string(counts.untimedCalls));
}

// "CALLS PER NODE" and each node with calls in the period, in node order,
// on one line; the nodes that do not fit are added up as "others".
void drawNodes(Canvas& canvas, const UsageCounts& counts) {
  constexpr std::string_view kLabel = "CALLS PER NODE";
  canvas.put(kNodeLine, kChartLeft, kLabel, kCodeYellow);
  int column = kChartLeft + static_cast<int>(kLabel.size()) + 2;
  std::int64_t left = 0;  // the calls of the nodes not yet written
  for (const std::int64_t calls : counts.perNode) left += calls;
  if (left == 0) {
    canvas.put(kNodeLine, column, "none", kCodeWhite);
    return;
  }
  for (int node = 1; node <= kMaxNode; ++node) {
    const std::int64_t calls = counts.perNode[static_cast<std::size_t>(node)];
    if (calls <= 0) continue;
    const std::string entry = "#" + std::to_string(node) + ":" + std::to_string(calls);
    left -= calls;
    // Room for this entry, and for the "others" that would follow it.
    const std::string others = "others:" + std::to_string(left);
    const int need =
        static_cast<int>(entry.size()) + (left > 0 ? 2 + static_cast<int>(others.size()) : 0);
    if (column + need - 1 > kWidth) {
      canvas.put(kNodeLine, column, "others:" + std::to_string(left + calls), kCodeWhite);
      return;
    }
    canvas.put(kNodeLine, column, entry, kCodeWhite);
    column += static_cast<int>(entry.size()) + 2;
  }
}

}  // namespace

std::string statsBulletinText(const OutputSpec& settings, std::string_view bbsName,
                              const UsageCounts& counts) {
  std::string out = bulletinHead(settings, bbsName);
  Canvas canvas(settings.showNode ? kNodeLine + 1 : kWeekdayLabels + 1);
  drawHours(canvas, counts);
  drawDays(canvas, counts);
  drawTotals(canvas, counts);
  if (settings.showNode) drawNodes(canvas, counts);
  canvas.appendTo(out, settings.color);
  return out;
}

}  // namespace kestrel
