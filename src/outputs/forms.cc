#include "outputs/forms.h"

#include <array>

#include "outputs/interbbs_outputs.h"
#include "outputs/last_callers.h"
#include "outputs/last_callers_document.h"
#include "outputs/last_callers_feed.h"
#include "outputs/last_callers_page.h"
#include "outputs/last_callers_text.h"
#include "outputs/own_files.h"
#include "outputs/sources.h"
#include "outputs/stats_bulletin.h"
#include "outputs/stats_web.h"
#include "outputs/todays_callers.h"

namespace kestrel {

namespace {

// The list of an output that looks at the calls themselves.
LastCallers listOf(const OutputSpec& settings, OutputSources& sources) {
  return lastCallers(settings, sources.datedHistory(), sources.moment().now);
}

// The statistics' time is that of the newest call of the log, so they
// change only when the counts or the day do.
const std::string& statsUpdated(const UsageCounts& counts, OutputSources& sources) {
  return counts.newestWhen ? *counts.newestWhen : sources.moment().now;
}

std::string lastCallersBulletin(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  // Without "/COLLAPSE=" the lines are the history's own, shared by every
  // bulletin of the same form.
  if (s.collapseMinutes == 0) return lastCallersText(s, bbs, src.callerLines(s).first(s.count));
  return lastCallersText(s, bbs, listOf(s, src));
}

std::string lastCallersHtml(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return lastCallersPage(s, bbs, listOf(s, src));
}

std::string lastCallersJson(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return lastCallersDocument(bbs, listOf(s, src));
}

std::string lastCallersAtom(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return lastCallersFeed(bbs, s.fileName, listOf(s, src));
}

const TodaysCallers& daysOf(const OutputSpec& settings, OutputSources& sources) {
  return sources.todaysCallers(settings);
}

std::string todayBulletin(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return todaysCallersText(s, bbs, daysOf(s, src));
}

std::string todayHtml(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return todaysCallersPage(s, bbs, daysOf(s, src));
}

std::string todayJson(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return todaysCallersDocument(bbs, daysOf(s, src));
}

std::string statsBulletin(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return statsBulletinText(s, bbs, src.counts(s.days));
}

std::string statsHtml(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  const UsageCounts& counts = src.counts(s.days);
  return statsPageText(bbs, counts, statsUpdated(counts, src));
}

std::string statsJson(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  const UsageCounts& counts = src.counts(s.days);
  return statsJsonText(bbs, counts, statsUpdated(counts, src));
}

std::string interbbsBulletin(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return interbbsBulletinText(s, bbs, src.interbbsCalls());
}

std::string interbbsHtml(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return interbbsPageText(s, bbs, src.interbbsCalls(), src.interbbsUpdated());
}

std::string interbbsJson(const OutputSpec& s, std::string_view bbs, OutputSources& src) {
  return interbbsJsonText(s, bbs, src.interbbsCalls(), src.interbbsUpdated());
}

constexpr unsigned kBulletinSwitches = kTakesColour | kTakesClearScreen | kTakesShowNode;

constexpr std::array<FormRow, 13> kRows = {{
    {OutputContent::LastCallers, OutputForm::Bulletin, "", "", "", "",
     kBulletinSwitches | kTakesCount | kTakesCollapse, kReadsHistory, lastCallersBulletin,
     ownsBulletin},
    {OutputContent::LastCallers, OutputForm::Html, "/HTML",
     "a web page (/HTML, in the colour bulletin's colours)", "a web page of the last callers",
     "<!doctype html", kTakesShowNode | kTakesCount | kTakesCollapse, kReadsHistory | kReadsLog,
     lastCallersHtml, ownsPage},
    {OutputContent::LastCallers, OutputForm::Json, "/JSON", "a JSON document (/JSON)",
     "a JSON document of the last callers", "{\"schema\":\"kestrel-last-callers/",
     kTakesCount | kTakesCollapse, kReadsHistory | kReadsLog, lastCallersJson, ownsDocument},
    {OutputContent::LastCallers, OutputForm::Atom, "/ATOM", "an Atom feed (/ATOM)",
     "an Atom feed of the last callers", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed ",
     kTakesCount | kTakesCollapse, kReadsHistory | kReadsLog, lastCallersAtom, ownsFeed},
    {OutputContent::Stats, OutputForm::Bulletin, "/STATS", "as a bulletin", "", "",
     kBulletinSwitches | kTakesDays, kReadsLog, statsBulletin, ownsBulletin},
    {OutputContent::Stats, OutputForm::Html, "/STATS /HTML", "as a web page",
     "a web page of the usage statistics",
     "<!doctype html>\n<html lang=\"en\" class=\"kestrel-usage-stats\"", kTakesDays, kReadsLog,
     statsHtml, ownsPage},
    {OutputContent::Stats, OutputForm::Json, "/STATS /JSON", "as a JSON document",
     "a JSON document of the usage statistics", "{\n  \"schema\": \"kestrel-usage-stats/1",
     kTakesDays, kReadsLog, statsJson, ownsDocument},
    {OutputContent::Today, OutputForm::Bulletin, "/TODAY", "as a bulletin", "", "",
     kBulletinSwitches | kTakesCount, kReadsLog, todayBulletin, ownsBulletin},
    {OutputContent::Today, OutputForm::Html, "/TODAY /HTML", "as a web page",
     "a web page of today's and yesterday's callers",
     "<!doctype html>\n<html lang=\"en\" class=\"kestrel-todays-callers\"",
     kTakesShowNode | kTakesCount, kReadsLog, todayHtml, ownsPage},
    {OutputContent::Today, OutputForm::Json, "/TODAY /JSON", "as a JSON document",
     "a JSON document of today's and yesterday's callers", "{\"schema\":\"kestrel-todays-callers/",
     kTakesCount, kReadsLog, todayJson, ownsDocument},
    {OutputContent::Interbbs, OutputForm::Bulletin, "/INTERBBS", "as a bulletin", "", "",
     kTakesColour | kTakesClearScreen | kTakesCount, kReadsInterbbs, interbbsBulletin,
     ownsBulletin},
    {OutputContent::Interbbs, OutputForm::Html, "/INTERBBS /HTML", "as a web page",
     "a web page of the InterBBS last callers",
     "<!doctype html>\n<html lang=\"en\" class=\"interbbs-callers\"", kTakesCount, kReadsInterbbs,
     interbbsHtml, ownsPage},
    {OutputContent::Interbbs, OutputForm::Json, "/INTERBBS /JSON", "as a JSON document",
     "a JSON document of the InterBBS last callers", "{\"schema\":\"kestrel-interbbs-callers/",
     kTakesCount, kReadsInterbbs, interbbsJson, ownsDocument},
}};

}  // namespace

std::span<const FormRow> formRows() {
  return kRows;
}

const FormRow& formRow(const OutputSpec& settings) {
  for (const FormRow& row : kRows) {
    if (row.content == settings.content && row.form == settings.form) return row;
  }
  // A form the content has no row for: its bulletin.
  for (const FormRow& row : kRows) {
    if (row.content == settings.content && row.form == OutputForm::Bulletin) return row;
  }
  return kRows[0];
}

std::string howToOpen(OutputForm form, const std::string& hostPath) {
  switch (form) {
    case OutputForm::Html:
      return "open it in a web browser, as file://" + hostPath;
    case OutputForm::Json:
      return "read it with a JSON tool, such as jq . " + hostPath;
    case OutputForm::Atom:
      return "subscribe to it in a feed reader, or read it with an XML tool, such as "
             "xmllint --format " +
             hostPath;
    case OutputForm::Bulletin:
      break;
  }
  return "";
}

}  // namespace kestrel
