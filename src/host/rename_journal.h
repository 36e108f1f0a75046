// A short list of renames that belong together: temporary files written
// and flushed, waiting to replace their targets. It is itself written whole
// before the first rename, so a run killed part-way leaves either no list
// (and the old files) or the list, which the next run that holds the lock
// carries out. Host paths, one rename a line:
//
//   kestrel-renames 1
//   /srv/bbs/WC/.kestrel-host-123-9.tmp<TAB>/srv/bbs/WC/KESTREL.SAV
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Host;

struct PendingRename {
  std::string temporary;  ///< host path of the complete new file
  std::string target;     ///< host path it replaces
  bool operator==(const PendingRename&) const = default;
};

/// Writes the list to the file at DOS name `dosName`, replaced whole and
/// flushed to disk with its directory. Failures raise RunFailure.
void writeRenameJournal(Host& host, std::string_view dosName,
                        const std::vector<PendingRename>& renames);

/// What the file at `dosName` holds: nothing when there is no such file
/// (looked for in the listing of the look that took the lock: only the
/// lock's holder writes it, and it lies beside the lock);
/// an empty list when it is not a list of this form (it is then no file
/// of KESTREL's, and left alone).
std::optional<std::vector<PendingRename>> readRenameJournal(Host& host, std::string_view dosName);

/// Renames the temporary file over its target, when it is still there (a
/// run that carried the list out part-way has renamed some already).
/// Failures raise RunFailure.
void completeRename(Host& host, const PendingRename& rename);

/// Removes the list once every rename and what follows them is done.
void removeRenameJournal(Host& host, std::string_view dosName);

}  // namespace kestrel
