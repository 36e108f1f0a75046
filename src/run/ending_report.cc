#include "run/ending_report.h"

#include "host/ascii_text.h"
#include "host/cp437.h"
#include "run/run_state.h"

namespace kestrel {

namespace {

/// The report's word for each Ending. A switch, so that an ending added
/// later cannot go without its word.
std::string_view endingWord(Ending ending) {
  switch (ending) {
    case Ending::CallHandled:
      return "handled";
    case Ending::NoValidData:
      return "no valid data";
    case Ending::LockNotObtained:
      return "lock not obtained";
    case Ending::ConfigurationError:
      return "configuration error";
    case Ending::ServiceFailure:
      return "service failure";
    case Ending::RunTimeFailure:
      return "run-time failure";
    case Ending::ExtraNotWritten:
      return "extra not written";
  }
  return "run-time failure";
}

void addField(std::string& report, std::string_view key, std::string_view value) {
  report += key;
  report += '=';
  report += value;
  report += '\n';
}

}  // namespace

std::string_view outcomeWord(CallDecision outcome) {
  switch (outcome) {
    case CallDecision::Logged:
      return "logged";
    case CallDecision::Excluded:
      return "excluded";
    case CallDecision::Bypassed:
      return "bypassed";
    case CallDecision::AlreadyRecorded:
      return "already recorded";
  }
  return "logged";
}

std::string endingReport(const Run& run) {
  std::string report;
  addField(report, "ending", endingWord(run.ending));
  if (run.decision) addField(report, "outcome", outcomeWord(*run.decision));
  // The name as the screen shows it: control bytes become glyphs, so no
  // name can break a line of the report or of the log that quotes it.
  if (run.callerRead) addField(report, "caller", cp437ToUtf8(trimmedRight(run.caller.name)));
  return report;
}

EndingReport readEndingReport(std::string_view text) {
  EndingReport report;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "ending")
      report.ending = value;
    else if (key == "outcome")
      report.outcome = value;
    else if (key == "caller")
      report.caller = value;
  }
  return report;
}

}  // namespace kestrel
