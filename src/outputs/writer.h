// Writing the save file and every bulletin from the history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "callers/callers.h"
#include "config/config.h"
#include "host/dos_names.h"
#include "outputs/entries.h"
#include "outputs/output_spec.h"

namespace kestrel {

class Console;
class Host;

/// The screen list of outputs starts on row 9 and wraps after this many
/// rows (rows 9 to 23).
inline constexpr int kListTop = 9;
inline constexpr int kListRows = 15;

/// An extra (a page, a document, the statistics: any output beyond the
/// board's last-callers bulletins) that could not be written.
struct ExtraNotWritten {
  std::string fileName;
  int failure = 0;  ///< its RunFailure number
};

/// Whether an output is an extra: its failure never costs the call.
bool isExtra(const OutputSpec& settings);

/// The outputs as the run chose them under its lock: every entry parsed
/// once, and each one's name resolved once. The writing pass replaces a
/// file found there under the name found, and makes one not there with its
/// name as written, without looking it up again (only the lock's holder
/// writes the outputs); only a name not there that an earlier entry of the
/// pass makes in other letters is looked up again at its write.
struct ChosenOutputs {
  std::vector<OutputEntry> entries;
  std::vector<std::optional<ResolvedName>> names;  ///< by entry index
};

/// Writes the save file (entry 0) and each WRITE= bulletin, each one to a
/// temporary file renamed over the old one when complete, and lists the
/// bulletins on the screen. A failure of the save file or a bulletin leaves
/// that file and the later ones as they were and goes on to the failure
/// handler as a RunFailure; an extra that fails is left as it was, noted in
/// `extrasFailed`, and the pass goes on. Given
/// `sweepLeftAge`, it first removes the temporary files that runs now gone
/// left behind in the outputs' directories, counting any file that old as
/// left (see removeLeftTemporaries).
void writeBulletins(Console& console, Host& host, const Config& config,
                    const CallerHistory& history, std::optional<std::int64_t> sweepLeftAge,
                    std::vector<ExtraNotWritten>* extrasFailed = nullptr,
                    const ChosenOutputs* outputs = nullptr);

/// For a call already recorded, and for kestrel --rebuild: builds every
/// output from the `recorded` history and rewrites, the way writeBulletins
/// does, only those whose bytes differ (a run cut short after the save
/// file, a changed KESTREL.CFG, a restored backup). Returns the DOS names
/// of the files it rewrote, in their order: none, with nothing written and
/// the screen untouched, when every output is as it should be. It always
/// sweeps for left temporary files first (`leftAgeSeconds` as for
/// writeBulletins): it completes what a run cut short left.
std::vector<std::string> mendBulletins(Console& console, Host& host, const Config& config,
                                       const CallerHistory& recorded, std::int64_t leftAgeSeconds,
                                       std::vector<ExtraNotWritten>* extrasFailed = nullptr,
                                       const ChosenOutputs* outputs = nullptr);

/// How many files a full writing pass writes: the save file and every
/// WRITE= entry still in use.
int outputFileCount(const Config& config);

}  // namespace kestrel
