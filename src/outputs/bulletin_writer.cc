#include "outputs/bulletin_writer.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "callers/history_line.h"
#include "console/console.h"
#include "host/ascii_text.h"
#include "host/files.h"
#include "host/run_failure.h"
#include "host/temporaries.h"
#include "interbbs/area_reading.h"
#include "outputs/collapse.h"
#include "outputs/colour_codes.h"
#include "outputs/interbbs_outputs.h"
#include "outputs/stats_bulletin.h"
#include "outputs/stats_web.h"
#include "stats/call_log_counts.h"

namespace kestrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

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

// The newest caller lines of the history in one form (colour codes or not,
// the node column or not), one after another, and where each one ends.
// Bulletins of the same form share them, each taking as many as it shows.
struct CallerLines {
  std::string text;
  std::vector<std::size_t> ends;

  CallerLines(const OutputSpec& form, const CallerHistory& history, int count) {
    const std::size_t lines =
        std::min(history.size(), static_cast<std::size_t>(std::max(0, count)));
    text.reserve(lines * 112);
    for (std::size_t slot = 0; slot < lines && !history[slot].empty(); ++slot) {
      appendCallerLine(text, form, history[slot]);
      ends.push_back(text.size());
    }
  }
  /// The first `count` lines, or every line when there are fewer.
  std::string_view first(int count) const {
    const std::size_t n = std::min(ends.size(), static_cast<std::size_t>(std::max(0, count)));
    return std::string_view(text).substr(0, n ? ends[n - 1] : 0);
  }
};

// A bulletin in three pieces: the lines before the callers, the caller
// lines (shared by the bulletins of one form) and the end.
struct BulletinPieces {
  std::string head;
  std::string_view callers;
  std::string tail;
};

}  // namespace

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

namespace {

BulletinPieces bulletinPieces(const OutputSpec& settings, std::string_view bbsName,
                              const CallerLines& callers) {
  const std::string_view none;
  auto code = [&](const ColourCode& c) { return settings.color ? c.view() : none; };
  std::string out = bulletinHead(settings, bbsName);
  auto line = [&](std::string_view text) { out.append(text).append(kLineEnd); };

  line(" ");
  line(std::string(code(kCodeYellow)) + std::string(29, ' ') + "LOG OF LAST " +
       std::to_string(settings.count) + " CALLERS");
  line(" ");
  line(std::string(code(kCodeYellow)) + " Date   Time   " + (settings.showNode ? "Node " : "") +
       " Baud   Caller                    From");
  line(std::string(code(kCodeLightRed)) + repeated(205, kHistoryLineWidth));
  BulletinPieces pieces{std::move(out), callers.first(settings.count), ""};
  pieces.tail.append(" ")
      .append(kLineEnd)
      .append(code(kCodeLightGreen))
      .append("<EOF>")
      .append(kLineEnd);
  return pieces;
}

}  // namespace

std::size_t boxIndent(std::string_view bbsName) {
  const int width = static_cast<int>(bbsName.size()) + 2;
  return static_cast<std::size_t>(std::max(0, (80 - width) / 2));
}

std::string bulletinText(const OutputSpec& settings, std::string_view bbsName,
                         const CallerHistory& history) {
  const CallerLines callers(settings, history, settings.count);
  const BulletinPieces pieces = bulletinPieces(settings, bbsName, callers);
  return pieces.head + std::string(pieces.callers) + pieces.tail;
}

bool needsContext(const OutputSpec& settings) {
  return settings.form != OutputForm::Bulletin || settings.collapseMinutes > 0;
}

std::string outputText(const OutputSpec& settings, std::string_view bbsName,
                       const CallerHistory& history, const OutputContext& context) {
  if (settings.form != OutputForm::Bulletin)
    return webOutputText(settings, bbsName, history, context);
  if (settings.collapseMinutes > 0)
    return bulletinText(settings, bbsName,
                        collapsedHistory(history, settings.collapseMinutes, context.today));
  return bulletinText(settings, bbsName, history);
}

namespace {

/// The last entry of the output list.
int lastEntry(const Config& config) {
  return std::min(config.outputCount, kMaxOutputs);
}

/// The file names of every output, for the sweep of left temporary files.
/// An entry whose settings cannot be read is written by nobody.
std::vector<std::string> outputFileNames(const Config& config) {
  std::vector<std::string> names;
  for (int i = 0; i <= lastEntry(config); ++i) {
    if (config.outputs[i].empty()) continue;
    try {
      names.push_back(outputSpecFor(config.outputs[i], i).fileName);
    } catch (const RunFailure&) {
    }
  }
  return names;
}

/// The usage counts of the call log for each "/DAYS=" period the outputs
/// ask for, each counted once, when first needed. Without CALLLOG= there
/// is no call to count.
class UsageCountsOfRun {
 public:
  UsageCountsOfRun(Host& host, const Config& config)
      : host_(host), config_(config), moment_(outputMoment(host)) {}
  const UsageCounts& forDays(int days) {
    auto [at, added] = byDays_.try_emplace(days);
    if (added) {
      if (config_.callLogPath.empty()) {
        at->second = emptyCounts(moment_.today, days);
        at->second.readWholeLog = true;
      } else {
        at->second = countCallLog(host_, config_.callLogPath, moment_.today, days);
      }
    }
    return at->second;
  }
  /// The bytes of a "/STATS" output: the bulletin, or with "/HTML" the
  /// page and with "/JSON" the document. Their time is that of the newest
  /// call of the log, so they change only when the counts or the day do.
  std::string text(const OutputSpec& settings) {
    const UsageCounts& counts = forDays(settings.days);
    const std::string& updated = counts.newestWhen ? *counts.newestWhen : moment_.now;
    switch (settings.form) {
      case OutputForm::Html:
        return statsPageText(config_.bbsName, counts, updated);
      case OutputForm::Json:
        return statsJsonText(config_.bbsName, counts, updated);
      case OutputForm::Bulletin:
        break;
    }
    return statsBulletinText(settings, config_.bbsName, counts);
  }

 private:
  Host& host_;
  const Config& config_;
  OutputContext moment_;
  std::map<int, UsageCounts> byDays_;
};

/// The InterBBS posts of the store beside the save file, read once, when
/// an "/INTERBBS" output first needs them.
class InterbbsListOfRun {
 public:
  InterbbsListOfRun(Host& host, const Config& config) : host_(host), config_(config) {}
  std::string text(const OutputSpec& settings) {
    if (!store_) store_ = loadStore(host_, storeName(config_.saveFilePath));
    const std::vector<ReceivedCall>& calls = store_->calls;
    if (settings.form == OutputForm::Bulletin)
      return interbbsBulletinText(settings, config_.bbsName, calls);
    // When the list last changed: the newest post's call, else now.
    if (!updated_) {
      if (calls.empty()) {
        updated_ = outputMoment(host_).now;
      } else {
        std::int64_t newest = calls.front().called;
        for (const ReceivedCall& c : calls) newest = std::max(newest, c.called);
        const long day = static_cast<long>(newest / 86400);
        CivilTime t = dateOfDay(day);
        const int second = static_cast<int>(newest - static_cast<std::int64_t>(day) * 86400);
        t.hour = second / 3600;
        t.minute = second / 60 % 60;
        updated_ = localRfc3339Text(t);
      }
    }
    return settings.form == OutputForm::Html
               ? interbbsPageText(settings, config_.bbsName, calls, *updated_)
               : interbbsJsonText(settings, config_.bbsName, calls, *updated_);
  }

 private:
  Host& host_;
  const Config& config_;
  std::optional<ReceivedStore> store_;
  std::optional<std::string> updated_;
};

/// The writing pass over the entries for which `chosen` holds (all of them
/// when it is empty), in their order, listing the bulletins on the screen.
void writingPass(Console& console, Host& host, const Config& config, const CallerHistory& history,
                 const std::vector<bool>& chosen, UsageCountsOfRun& usage,
                 InterbbsListOfRun& interbbs) {
  console.clearBand(kWorkTop, kWorkBottom);
  console.setColour(15, 0);
  console.writeAt(7, 10, " Writing output files:");
  int listed = 0;
  // The caller lines of each form, built once for every output of that form.
  std::array<std::optional<CallerLines>, 4> forms;
  // The date, the time and the log's calls, read once for the outputs that
  // need them.
  std::optional<OutputContext> context;
  for (int i = 0; i <= lastEntry(config); ++i) {
    const std::string& entry = config.outputs[i];
    if (entry.empty() || (!chosen.empty() && !chosen[i])) continue;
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
    if (settings.interbbs && i >= 1) {
      file.write(interbbs.text(settings));
    } else if (settings.stats && i >= 1) {
      file.write(usage.text(settings));
    } else if (needsContext(settings)) {
      if (!context) context = outputContext(host, config);
      file.write(outputText(settings, config.bbsName, history, *context));
    } else {
      auto& callers = forms[(settings.color ? 2 : 0) + (settings.showNode ? 1 : 0)];
      if (!callers) callers.emplace(settings, history, static_cast<int>(history.size()));
      const BulletinPieces pieces = bulletinPieces(settings, config.bbsName, *callers);
      file.write({pieces.head, pieces.callers, pieces.tail});
    }
    file.commit();
  }
}

}  // namespace

std::string statsOutputText(Host& host, const Config& config, const OutputSpec& settings) {
  return UsageCountsOfRun(host, config).text(settings);
}

std::string interbbsOutputText(Host& host, const Config& config, const OutputSpec& settings) {
  return InterbbsListOfRun(host, config).text(settings);
}

void writeBulletins(Console& console, Host& host, const Config& config,
                    const CallerHistory& history, std::optional<std::int64_t> sweepLeftAge) {
  if (sweepLeftAge) removeLeftTemporaries(host, outputFileNames(config), *sweepLeftAge);
  UsageCountsOfRun usage(host, config);
  InterbbsListOfRun interbbs(host, config);
  writingPass(console, host, config, history, {}, usage, interbbs);
}

bool mendBulletins(Console& console, Host& host, const Config& config,
                   const CallerHistory& recorded, std::int64_t leftAgeSeconds) {
  removeLeftTemporaries(host, outputFileNames(config), leftAgeSeconds);
  std::vector<bool> differs(static_cast<std::size_t>(lastEntry(config)) + 1, false);
  bool any = false;
  std::optional<OutputContext> context;
  std::optional<RunFailure> unreadable;
  UsageCountsOfRun usage(host, config);
  InterbbsListOfRun interbbs(host, config);
  for (int i = 0; i <= lastEntry(config) && !unreadable; ++i) {
    if (config.outputs[i].empty()) continue;
    try {
      const OutputSpec settings = outputSpecFor(config.outputs[i], i);
      const bool stats = settings.stats && i >= 1;
      const bool ibbs = settings.interbbs && i >= 1;
      if (!stats && !ibbs && needsContext(settings) && !context)
        context = outputContext(host, config);
      differs[i] = !fileHolds(host, settings.fileName,
                              ibbs    ? interbbs.text(settings)
                              : stats ? usage.text(settings)
                              : needsContext(settings)
                                  ? outputText(settings, config.bbsName, recorded, *context)
                                  : bulletinText(settings, config.bbsName, recorded));
      any = any || differs[i];
    } catch (const RunFailure& f) {
      // Its settings cannot be read: the outputs before it are mended, as a
      // full pass would have written them, and the failure follows.
      unreadable = f;
    }
  }
  if (any) {
    console.timedPause(1);
    writingPass(console, host, config, recorded, differs, usage, interbbs);
  }
  if (unreadable) throw *unreadable;
  return any;
}

}  // namespace kestrel
