// The temporary files a run writes a new file into before it renames it
// over the old one: their names, who wrote them, and the removal of those
// that runs now gone left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Host;

/// A temporary file is named ".kestrel-<machine>-<pid>-<n>.tmp": this
/// machine's name (letters, digits, dots and hyphens only, at most 64),
/// the writing process and a random number. Earlier versions named it
/// ".kestrel-<pid>-<n>.tmp".
inline constexpr std::string_view kTemporaryPrefix = ".kestrel-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

/// This machine's name as it stands in temporary file names and in the
/// lock file: letters, digits, dots and hyphens, at most 64. Asked of the
/// system once per process, like processNumber().
std::string machineName();
/// This process's number (getpid), asked of the system once per process;
/// a child made by fork() asks again.
long processNumber();

/// The writer of a temporary file, read from its name.
struct TemporaryOwner {
  std::optional<std::string> machine;  ///< nothing: named by an earlier version
  long pid = 0;
};
/// The writer named by `name`, or nothing when it is no temporary file's name.
std::optional<TemporaryOwner> temporaryOwner(std::string_view name);

/// The name this run gives its temporary files, chosen on first use and
/// kept by the Host. One name serves every directory in turn (each
/// temporary file is renamed away before the next is made), so the system
/// finds it again instead of making a new name for every output.
const std::string& temporaryName(Host& host);
/// The name is taken (left from a dead process of the same id): another.
void renewTemporaryName(Host& host);

/// Removes the temporary files that runs now gone left in the directories
/// of `dosNames`: those of this machine (by the host name in the file name)
/// whose process no longer exists, and any other one at least
/// `leftAgeSeconds` old. Each directory is swept once. Never fails: an
/// entry that cannot be listed or removed is left. Returns the host paths
/// removed.
std::vector<std::string> removeLeftTemporaries(Host& host, const std::vector<std::string>& dosNames,
                                               std::int64_t leftAgeSeconds);

}  // namespace kestrel
