// What the systemd units let a run touch, from the board's settings: the
// places they may write (every drive, the home, the requests, the metrics'
// directory; every file a run names is on one of them), the places their
// sandbox hides, and the settings they refuse.
// kestrel-board-generator turns the same rows into the units' drop-ins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

/// What a setting that the units must be able to write names.
enum class UnitPlace {
  Directory,  ///< a directory of the board: it must be there for a unit to start
  FileIn,     ///< a file replaced by rename: its directory is written
};

struct UnitWritableKey {
  std::string_view key;  ///< a key of the settings file; "_" at the end takes a letter A to Z
  UnitPlace place;
};

/// The settings that name where the units may write, in the generator's
/// order. A new host setting that names a place KESTREL writes is one row
/// here and one in kestrel-board-generator's table.
inline constexpr UnitWritableKey kUnitWritableKeys[] = {
    {"KESTREL_DRIVE_", UnitPlace::Directory},
    {"KESTREL_HOME", UnitPlace::Directory},
    {"KESTREL_REQUESTS", UnitPlace::Directory},
    {"KESTREL_METRICS", UnitPlace::FileIn},
};

/// A setting's value by its key; nothing when it is not set.
using SettingLookup = std::function<std::optional<std::string>(const std::string&)>;

/// One place the units may write, and the setting that opens it.
struct UnitWritablePath {
  std::string key;
  std::string path;
  UnitPlace place;
};

/// The places the units may write, for the settings `value` gives (an
/// empty value opens nothing).
std::vector<UnitWritablePath> unitWritablePaths(const SettingLookup& value);

/// Why the units could not see a place of the settings at `path` (in
/// /tmp, /var/tmp or /dev, which they have of their own); empty when they can.
std::string unitPlaceProblem(std::string_view path);

/// Why the units refuse the settings, as kestrel-board-generator does (no
/// unit starts then); empty when they take them. `userId` gives a user's
/// uid, nothing when there is no such user.
std::string unitSettingsProblem(
    const SettingLookup& value,
    const std::function<std::optional<unsigned>(const std::string&)>& userId);

}  // namespace kestrel
