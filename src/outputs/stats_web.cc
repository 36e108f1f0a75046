#include "outputs/stats_web.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "host/cp437.h"
#include "outputs/page_frame.h"
#include "services/web_text.h"

namespace kestrel {

namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {"Sun", "Mon", "Tue", "Wed",
                                                           "Thu", "Fri", "Sat"};

std::string weekdayName(const CivilTime& date) {
  return std::string(kWeekdayNames[static_cast<std::size_t>(weekday(date))]);
}

std::string n(std::int64_t value) {
  return std::to_string(value);
}

// "1 call", "2 calls".
std::string calls(std::int64_t value) {
  return n(value) + (value == 1 ? " call" : " calls");
}

// A length in the charts, to a hundredth of a pixel.
std::string px(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

// One bar chart as inline SVG, one row per bar: its label at the left, the
// bar from a common base line, as long as its value against the greatest,
// and its value as text just past the bar's end. Both charts have the same
// width and rows, so that they read alike, and at 360 units wide they are
// drawn at their own size, text and all, on a phone of 400 px.
struct Bar {
  std::int64_t value = 0;
  std::string valueText;  // written past the bar's end
  std::string label;      // at the left of the row
};

constexpr double kChartWidth = 360, kLabelWidth = 84, kValueWidth = 44, kRowHeight = 20,
                 kChartPad = 4;

std::string svgChart(std::string_view id, std::string_view title, std::string_view desc,
                     const std::vector<Bar>& bars) {
  const double length = kChartWidth - kLabelWidth - kValueWidth;
  const double height = kChartPad * 2 + kRowHeight * static_cast<double>(bars.size());
  std::int64_t greatest = 0;
  for (const Bar& b : bars) greatest = std::max(greatest, b.value);
  std::string out;
  out += "<svg id=\"" + std::string(id) + "\" class=\"chart\" role=\"img\" viewBox=\"0 0 " +
         px(kChartWidth) + " " + px(height) + "\" width=\"" + px(kChartWidth) + "\" height=\"" +
         px(height) + "\" aria-labelledby=\"" + std::string(id) + "-title " + std::string(id) +
         "-desc\" xmlns=\"http://www.w3.org/2000/svg\">\n";
  out += "<title id=\"" + std::string(id) + "-title\">" + htmlEscaped(title) + "</title>\n";
  out += "<desc id=\"" + std::string(id) + "-desc\">" + htmlEscaped(desc) + "</desc>\n";
  out += "<line class=\"base\" x1=\"" + px(kLabelWidth) + "\" y1=\"" + px(kChartPad) + "\" x2=\"" +
         px(kLabelWidth) + "\" y2=\"" + px(height - kChartPad) + "\"/>\n";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    const double w =
        greatest > 0 ? length * static_cast<double>(b.value) / static_cast<double>(greatest) : 0;
    const double top = kChartPad + kRowHeight * static_cast<double>(i);
    const double middle = top + kRowHeight / 2;
    out += "<g class=\"bar\">";
    out += "<rect x=\"" + px(kLabelWidth) + "\" y=\"" + px(top + 3) + "\" width=\"" + px(w) +
           "\" height=\"" + px(kRowHeight - 6) + "\" data-value=\"" + n(b.value) + "\"/>";
    out += "<text class=\"label\" x=\"" + px(kLabelWidth - 6) + "\" y=\"" + px(middle) + "\">" +
           htmlEscaped(b.label) + "</text>";
    out += "<text class=\"value\" x=\"" + px(kLabelWidth + w + 4) + "\" y=\"" + px(middle) + "\">" +
           htmlEscaped(b.valueText) + "</text>";
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

std::string optionalHour(std::optional<int> hour) {
  return hour ? hourText(*hour) : "none";
}

std::string periodSentence(const UsageCounts& counts) {
  std::string s = periodText(counts);
  if (const auto since = countedSince(counts)) s += " (the log begins on " + isoDate(*since) + ")";
  return s;
}

std::string hoursSection(const UsageCounts& counts) {
  std::vector<Bar> bars;
  for (int h = 0; h < kHoursPerDay; ++h)
    bars.push_back({counts.hourly[static_cast<std::size_t>(h)],
                    std::to_string(hourSharePercent(counts, h)) + "%", hourText(h)});
  const std::string title = "Share of calls by hour of the day, " + periodText(counts);
  std::string desc = calls(counts.periodCalls - counts.untimedCalls) + " of a known time";
  if (const auto busiest = busiestHour(counts)) {
    const auto quiet = quietestHours(counts);
    desc += "; busiest hour " + hourText(*busiest) + " with " +
            calls(counts.hourly[static_cast<std::size_t>(*busiest)]) +
            (quiet.size() == 1 ? "; quietest hour " : "; quietest hours ") +
            quietestHoursText(counts);
    if (quiet.size() <= 3)
      desc += " with " + calls(counts.hourly[static_cast<std::size_t>(quiet.front())]) +
              (quiet.size() == 1 ? "" : " each");
  }
  desc += ". Each bar is one hour; its length is the hour's calls, its number the share.";
  std::string out = "<section aria-labelledby=\"hours-heading\">\n<h2 id=\"hours-heading\">" +
                    htmlEscaped(title) + "</h2>\n";
  out += svgChart("hours", title, desc, bars);
  out += "<table id=\"hours-table\" class=\"numbers\">\n<caption>Calls by hour, " +
         htmlEscaped(periodSentence(counts)) +
         "</caption>\n<thead><tr><th scope=\"col\">Hour</th><th scope=\"col\">Calls</th>"
         "<th scope=\"col\">Share</th></tr></thead>\n<tbody>\n";
  for (int h = 0; h < kHoursPerDay; ++h)
    out += "<tr><th scope=\"row\">" + hourText(h) + "</th><td>" +
           n(counts.hourly[static_cast<std::size_t>(h)]) + "</td><td>" +
           n(hourSharePercent(counts, h)) + "%</td></tr>\n";
  out += "</tbody>\n</table>\n</section>\n";
  return out;
}

std::string daysSection(const UsageCounts& counts) {
  std::vector<Bar> bars;
  for (int i = 0; i < kDailyBars; ++i) {
    const CivilTime date = dailyBarDate(counts, i);
    bars.push_back({counts.daily[static_cast<std::size_t>(i)],
                    n(counts.daily[static_cast<std::size_t>(i)]),
                    weekdayName(date) + " " + isoDate(date).substr(5)});
  }
  const std::string title = "Calls per day, last 14 days";
  std::int64_t sum = 0;
  for (const auto c : counts.daily) sum += c;
  const std::string desc = calls(sum) + " from " + isoDate(dailyBarDate(counts, 0)) + " to " +
                           isoDate(counts.today) + ", " + n(counts.todayCalls) +
                           " of them today. Each bar is one day; its length and number are the "
                           "day's calls.";
  std::string out = "<section aria-labelledby=\"days-heading\">\n<h2 id=\"days-heading\">" +
                    htmlEscaped(title) + "</h2>\n";
  out += svgChart("days", title, desc, bars);
  out +=
      "<table id=\"days-table\" class=\"numbers\">\n<caption>Calls per day</caption>\n<thead><tr>"
      "<th scope=\"col\">Day</th><th scope=\"col\">Calls</th></tr></thead>\n<tbody>\n";
  for (int i = 0; i < kDailyBars; ++i) {
    const CivilTime date = dailyBarDate(counts, i);
    out += "<tr><th scope=\"row\"><time datetime=\"" + isoDate(date) + "\">" + weekdayName(date) +
           " " + isoDate(date) + "</time></th><td>" + n(counts.daily[static_cast<std::size_t>(i)]) +
           "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</section>\n";
  return out;
}

std::string totalsSection(const UsageCounts& counts) {
  std::string out =
      "<section aria-labelledby=\"totals-heading\">\n<h2 id=\"totals-heading\">Totals</h2>\n"
      "<table id=\"totals-table\">\n<tbody>\n";
  auto row = [&](std::string_view label, const std::string& value) {
    out += "<tr><th scope=\"row\">" + htmlEscaped(label) + "</th><td>" + htmlEscaped(value) +
           "</td></tr>\n";
  };
  row("Calls, " + periodText(counts), n(counts.periodCalls));
  row("Calls today", n(counts.todayCalls));
  row("Busiest hour", optionalHour(busiestHour(counts)));
  row(quietestHours(counts).size() > 1 ? "Quietest hours" : "Quietest hour",
      quietestHoursText(counts));
  if (counts.untimedCalls > 0) row("Calls without a time", n(counts.untimedCalls));
  out += "</tbody>\n</table>\n";
  out += "<table id=\"nodes-table\">\n<caption>Calls per node, " + htmlEscaped(periodText(counts)) +
         "</caption>\n<thead><tr><th scope=\"col\">Node</th><th scope=\"col\">Calls</th></tr>"
         "</thead>\n<tbody>\n";
  for (int node = 1; node <= kMaxNode; ++node)
    if (const auto calls = counts.perNode[static_cast<std::size_t>(node)]; calls > 0)
      out += "<tr><th scope=\"row\">" + n(node) + "</th><td>" + n(calls) + "</td></tr>\n";
  out += "</tbody>\n</table>\n</section>\n";
  return out;
}

// The charts in the colours of the statistics bulletin, on the board's
// palette: hour bars light cyan, day bars light green, titles yellow. The
// two charts stand side by side where there is room and one above the
// other on a phone; the tables of their numbers are for screen readers,
// as the charts show every number.
constexpr std::string_view kStyle =
    "h2 { color: var(--pc-14); font-size: 1rem; margin: 1.5rem 0 0.5rem; }\n"
    ".charts { display: flex; flex-wrap: wrap; column-gap: 3rem; align-items: flex-start; }\n"
    ".charts section { max-width: 100%; }\n"
    "svg.chart { display: block; max-width: 100%; height: auto; }\n"
    "svg .base { stroke: var(--pc-7); }\n"
    "svg#hours rect { fill: var(--pc-11); }\n"
    "svg#days rect { fill: var(--pc-10); }\n"
    "svg text { font: 13px monospace; dominant-baseline: central; fill: var(--pc-7); }\n"
    "svg text.label { text-anchor: end; }\n"
    "svg text.value { text-anchor: start; fill: var(--pc-15); }\n"
    ".numbers { position: absolute; width: 1px; height: 1px; margin: -1px; padding: 0; "
    "overflow: hidden; clip-path: inset(50%); white-space: nowrap; border: 0; }\n"
    "td { text-align: right; }\n"
    "tbody th { border-bottom: none; }\n"
    "caption { white-space: nowrap; }\n"
    "@media (max-width: 40em) { body { margin: 0.5rem; } }\n";

}  // namespace

std::string statsPageText(std::string_view bbsName, const UsageCounts& counts,
                          const std::string& updated) {
  std::string out = pageStart(bbsName, "Calls by hour and day", kUsageStatsPage, kStyle);
  out += "<p>Counted on <time datetime=\"" + isoDate(counts.today) + "\">" + isoDate(counts.today) +
         "</time>, " + htmlEscaped(periodSentence(counts)) + ": " + calls(counts.periodCalls) +
         ".</p>\n";
  out += "<div class=\"charts\">\n" + hoursSection(counts) + daysSection(counts) + "</div>\n";
  out += totalsSection(counts);
  return out + pageEnd(updated);
}

std::string statsJsonText(std::string_view bbsName, const UsageCounts& counts,
                          const std::string& updated) {
  auto hour = [](std::optional<int> h) { return h ? n(*h) : std::string("null"); };
  const auto since = countedSince(counts);
  std::string out = "{\n";
  out += "  \"schema\": " + jsonString(kUsageStatsSchema) + ",\n";
  out += "  \"bbs\": " + jsonString(cp437ToUnicode(bbsName)) + ",\n";
  out += "  \"updated\": " + jsonString(updated) + ",\n";
  out += "  \"today\": \"" + isoDate(counts.today) + "\",\n";
  out += "  \"days\": " + n(counts.days) + ",\n";
  out += "  \"first\": \"" + isoDate(periodStart(counts)) + "\",\n";
  out += "  \"since\": " + (since ? "\"" + isoDate(*since) + "\"" : std::string("null")) + ",\n";
  out += "  \"skippedLines\": " + n(counts.skippedLines) + ",\n";
  out += "  \"totals\": {\"calls\": " + n(counts.periodCalls) +
         ", \"today\": " + n(counts.todayCalls) + ", \"untimed\": " + n(counts.untimedCalls) +
         ", \"busiestHour\": " + hour(busiestHour(counts)) +
         ", \"quietestHour\": " + hour(quietestHour(counts)) + "},\n";
  out += "  \"hours\": [\n";
  for (int h = 0; h < kHoursPerDay; ++h)
    out += "    {\"hour\": " + n(h) +
           ", \"calls\": " + n(counts.hourly[static_cast<std::size_t>(h)]) +
           ", \"share\": " + n(hourSharePercent(counts, h)) + "}" +
           (h + 1 < kHoursPerDay ? ",\n" : "\n");
  out += "  ],\n  \"daily\": [\n";
  for (int i = 0; i < kDailyBars; ++i)
    out += "    {\"date\": \"" + isoDate(dailyBarDate(counts, i)) +
           "\", \"calls\": " + n(counts.daily[static_cast<std::size_t>(i)]) + "}" +
           (i + 1 < kDailyBars ? ",\n" : "\n");
  out += "  ],\n  \"nodes\": [";
  bool first = true;
  for (int node = 1; node <= kMaxNode; ++node)
    if (const auto calls = counts.perNode[static_cast<std::size_t>(node)]; calls > 0) {
      out += std::string(first ? "\n" : ",\n") + "    {\"node\": " + n(node) +
             ", \"calls\": " + n(calls) + "}";
      first = false;
    }
  out += first ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace kestrel
