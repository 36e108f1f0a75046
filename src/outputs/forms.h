// The table of forms: one row for each content an output can show in each
// form it can take. A row holds what --check and --show say of such an
// output, the switches that apply to it, and how its bytes are made.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "outputs/output_spec.h"

namespace kestrel {

class OutputSources;

/// The switches beyond the content and the form that change an output.
enum FormSwitches : unsigned {
  kTakesColour = 1,       ///< "/COLOR"
  kTakesClearScreen = 2,  ///< "/CLS"
  kTakesShowNode = 4,     ///< "/SHOWNODE"
  kTakesCount = 8,        ///< "/COUNT="
  kTakesCollapse = 16,    ///< "/COLLAPSE="
  kTakesDays = 32,        ///< "/DAYS="
};

/// Which of the run's sources a form reads.
enum FormReads : unsigned {
  kReadsHistory = 1,   ///< the history's lines alone
  kReadsLog = 2,       ///< the call log (the years, the counts)
  kReadsInterbbs = 4,  ///< the store of InterBBS posts beside the save file
};

struct FormRow {
  OutputContent content;
  OutputForm form;
  /// The content and form switches, as the sysop writes them ("/STATS
  /// /HTML"); "" for the plain bulletin of the last callers.
  std::string_view switches;
  /// What --check calls such an output.
  std::string_view words;
  /// What --show calls a file of it, when it is no bulletin.
  std::string_view shownAs;
  /// The first bytes --show knows the file by, in small letters; "" for a
  /// bulletin. Of the rows whose start a file has, the longest names it.
  std::string_view firstBytes;
  unsigned takes;  ///< FormSwitches that apply
  unsigned reads;  ///< FormReads
  /// The output's bytes.
  std::string (*bytes)(const OutputSpec& settings, std::string_view bbsName,
                       OutputSources& sources);
  /// Whether a file whose first and last bytes these are is one of this
  /// form that KESTREL wrote (own_files.h): only such a file is replaced.
  bool (*ownsFile)(std::string_view head, std::string_view tail);
};

/// Every row.
std::span<const FormRow> formRows();

/// The row of an output's content and form.
const FormRow& formRow(const OutputSpec& settings);

/// How a sysop opens a file of `form` at host path `hostPath` ("open it in
/// a web browser, as file://..."), for --show.
std::string howToOpen(OutputForm form, const std::string& hostPath);

}  // namespace kestrel
