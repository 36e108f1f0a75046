// Writing the save file and every bulletin from the history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "callers/callers.h"
#include "config/config.h"
#include "outputs/output_spec.h"
#include "outputs/web_outputs.h"

namespace kestrel {

class Console;
class Host;

/// The screen list of outputs starts on row 9 and wraps after this many
/// rows (rows 9 to 23).
inline constexpr int kListTop = 9;
inline constexpr int kListRows = 15;

/// The first four lines of every bulletin: the clear-screen line (empty
/// without "/CLS") and the box around the BBS name, with the colour codes
/// when `settings.color` is set, each line ended with CR LF.
std::string bulletinHead(const OutputSpec& settings, std::string_view bbsName);

/// The blanks before the box around the BBS name in a bulletin: the box
/// (the name, a blank either side and the frame) centred in 80 columns. A
/// name too long to centre puts the box at column 1, still full width.
std::size_t boxIndent(std::string_view bbsName);

/// The bytes of one bulletin: box with the BBS name, title, header,
/// separator, the newest `settings.count` calls and "<EOF>", every line ended
/// with CR LF.
std::string bulletinText(const OutputSpec& settings, std::string_view bbsName,
                         const CallerHistory& history);

/// True for an output whose bytes take more than the history: an /HTML or
/// /JSON output, or a bulletin with "/COLLAPSE=".
bool needsContext(const OutputSpec& settings);

/// The bytes of any output: a bulletin (collapsed with "/COLLAPSE="), a
/// web page or a JSON document. `context` is used only when needsContext.
std::string outputText(const OutputSpec& settings, std::string_view bbsName,
                       const CallerHistory& history, const OutputContext& context);

/// The bytes of a "/STATS" output (entry 1 or later): the usage counted from
/// the call log now, as a bulletin, a web page (/HTML) or a JSON document
/// (/JSON). Read failures raise RunFailure.
std::string statsOutputText(Host& host, const Config& config, const OutputSpec& settings);

/// The bytes of an "/INTERBBS" output (entry 1 or later): the posts of the
/// store beside the save file as a bulletin, a web page (/HTML) or a JSON
/// document (/JSON). Read failures raise RunFailure.
std::string interbbsOutputText(Host& host, const Config& config, const OutputSpec& settings);

/// Writes the save file (entry 0) and each WRITE= bulletin, each one to a
/// temporary file renamed over the old one when complete, and lists the
/// bulletins on the screen. A failure leaves that file and the later ones
/// as they were and goes on to the failure handler as a RunFailure. Given
/// `sweepLeftAge`, it first removes the temporary files that runs now gone
/// left behind in the outputs' directories, counting any file that old as
/// left (see removeLeftTemporaries).
void writeBulletins(Console& console, Host& host, const Config& config,
                    const CallerHistory& history, std::optional<std::int64_t> sweepLeftAge);

/// For a call already recorded: builds every output from the `recorded`
/// history and rewrites, the way writeBulletins does, only those whose
/// bytes differ (a run cut short after the save file, a changed
/// KESTREL.CFG). Returns false, with nothing written and the screen
/// untouched, when every output is as it should be. It always sweeps for
/// left temporary files first (`leftAgeSeconds` as for writeBulletins): it
/// completes what a run cut short left.
bool mendBulletins(Console& console, Host& host, const Config& config,
                   const CallerHistory& recorded, std::int64_t leftAgeSeconds);

}  // namespace kestrel
