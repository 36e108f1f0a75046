// Finding, reading and checking KESTREL.CFG.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace kestrel {

class Console;
class Host;
class ServiceTally;
class TextLines;

/// A fault of the configuration that ends the run, with its message.
/// Which configuration error it is, where a reader acts on it (--check
/// shows where NODEINFO= led): never told apart by the message's text.
enum class ConfigFault {
  Other,
  NodeInfoMissing,  ///< NODEINFO= names no file
};

struct ConfigurationError {
  std::string message;
  ConfigFault fault = ConfigFault::Other;
};

inline constexpr std::string_view kConfigName = "KESTREL.CFG";
inline constexpr std::string_view kBadFormatMessage =
    "Configuration file: KESTREL.CFG bad format. See documentation.";
inline constexpr std::string_view kNodeInfoMissingMessage =
    "NODEINFO.DAT not found.  Check KESTREL.CFG for correct path";

/// A line of the file that a run ignores, skips, drops or lets a later
/// line replace, or the line whose fault ends the run, for the sysop to read.
struct ConfigNote {
  int line = 0;        ///< 1-based; 0 for the file as a whole
  std::string reason;  ///< what a run does with it, and why
  std::string fix;     ///< how to write it instead ("" when nothing is to fix)
};

/// The notes one reading keeps, for the sysop: the first `kKeptNotes` of
/// the lines passed over, and how many more there were; the notes on what
/// ends a run are always kept. A file of any length costs a bounded amount.
struct ConfigNotes {
  static constexpr std::size_t kKeptNotes = 100;
  std::vector<ConfigNote> kept;  ///< in file order
  std::int64_t dropped = 0;      ///< notes beyond the first kKeptNotes, not kept
};

/// The words before "=" that a run takes as settings, each tested at
/// column 1 (BBSNAME= in capitals only, the others in any letter case).
/// The check of misspelt keys reads the same table.
std::span<const std::string_view> configKeys();

/// The key `word` (the text before "=", upper-cased) is probably a
/// misspelling of: one or two letters away (a letter added, dropped,
/// changed or two swapped), or the key with an S added; "" for none.
std::string_view likelyKey(std::string_view word);

/// The settings as the lines of the file give them, before they are tested.
struct ConfigLines {
  std::optional<std::string> name;      ///< the BBSNAME= line as written
  std::optional<std::string> nodeInfo;  ///< the NODEINFO= line, upper-cased
  std::optional<std::string> saveFile;  ///< the SAVEFILE= line, upper-cased
  std::string exclude;                  ///< the EXCLUDE= line, upper-cased
  std::string bypassList;
  std::array<BaudTranslation, kMaxTranslations> translations{};
  int translationCount = 0;
  std::array<std::string, kMaxOutputs + 1> outputs{};  ///< from entry 1
  int outputCount = 0;
  std::string callLog;  ///< the CALLLOG= value, "" when none was taken
  InterbbsConfig interbbs;
  /// What stopped the reading (a too-many error, a rate beyond 32 bits), or
  /// null when every line was read.
  std::exception_ptr stoppedBy;
};

/// The configuration file's DOS name: KESTREL.CFG in the current
/// directory, or where the search along PATH finds it (the search is
/// retried by the service rule). Throws ConfigurationError when the name
/// found does not lead to the file.
std::string locateConfig(Host& host, ServiceTally& services);

/// Takes the settings out of the file's text, line by line. Throws
/// ConfigurationError for a 51st WRITE= line or an 11th kept translation,
/// and RunFailure for a rate beyond 32 bits.
ConfigLines readConfigLines(std::string_view content);
/// The same, from lines read a piece at a time (KESTREL.CFG itself).
ConfigLines readConfigLines(TextLines& text);

/// The same reading with notes on every line a run passes over, which
/// never throws for the file's faults: the fault that would end a run stops
/// the reading and is kept in `stoppedBy`. A run reads without notes.
ConfigLines readConfigLinesNoted(std::string_view content, ConfigNotes& notes);
ConfigLines readConfigLinesNoted(TextLines& text, ConfigNotes& notes);

/// True when an output entry names a file with a drive, ":" and "".
bool isFullOutputName(std::string_view entry);

/// Tests the name, NODEINFO= and SAVEFILE= lines in that order and gives
/// the configuration; throws ConfigurationError for the first fault. A save
/// file that does not exist is shown on row 22 and marked missing.
Config checkSettings(Console& console, Host& host, const ConfigLines& lines);

/// The status row where a dropped output entry is shown.
inline constexpr int kSkippedOutputRow = 14;

/// Shows a dropped output entry's name and " <-- " `why` " - SKIPPING" on
/// row 14 for a second (a key ends the wait).
void announceSkippedOutput(Console& console, std::string_view entry, std::string_view why);

/// Drops every output whose name does not begin with a drive, ":" and "\",
/// showing each one on row 14 for a second.
void skipBadOutputNames(Console& console, Config& config);

/// The whole phase: locates, reads and checks KESTREL.CFG. Any run-time
/// failure while the file is read and checked is the bad-format error.
Config LoadConfig(Console& console, Host& host, ServiceTally& services);

}  // namespace kestrel
