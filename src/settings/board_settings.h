// The board's settings file (/etc/kestrel/kestrel.conf): the host paths
// and the user of the board, which no DOS program may change. Read by
// kestrel-node, and by the units through EnvironmentFile=.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

/// One key the settings file may set. A key that ends in "_" takes one
/// capital letter after it (KESTREL_DRIVE_C).
struct BoardSettingKey {
  std::string_view name;
  std::string_view meaning;
};

/// Every key of the settings file. A new setting is one row here, one in
/// handoff/kestrel.conf.in (with its comment), and the units' writable
/// paths if it names a place to write.
inline constexpr BoardSettingKey kBoardSettingKeys[] = {
    {"KESTREL_DRIVE_", "the host directory of a DOS drive (KESTREL_DRIVE_C, ... _Z)"},
    {"KESTREL_HOME", "the directory KESTREL runs in (C:\\WC on the host)"},
    {"KESTREL_DOS_PATH", "the DOS search path for KESTREL.CFG"},
    {"KESTREL_REQUESTS", "the request directory KESTREL.BAT writes NODEn.REQ in"},
    {"KESTREL_USER", "the user that runs the emulators and KESTREL"},
    {"KESTREL_METRICS", "the metrics file each run updates"},
    {"KESTREL_PACKET_PASSWORD_FILE", "the file holding the InterBBS packet password"},
};

/// True when `key` is one of the table's.
bool isBoardSettingKey(std::string_view key);

/// The settings a file's text sets, in order: one KEY=VALUE a line, only the
/// table's keys, each value as written without the quotes around it (a
/// line's carriage return dropped). Every other line is ignored.
std::vector<std::pair<std::string, std::string>> readBoardSettings(std::string_view text);

/// Where the settings file is: `override` (KESTREL_CONF) when given, else
/// beside the installed program: /etc/kestrel/kestrel.conf for a program in
/// /usr/bin, PREFIX/etc/kestrel/kestrel.conf for one in PREFIX/bin.
std::string boardSettingsPath(std::string_view programPath,
                              const std::optional<std::string>& override);

}  // namespace kestrel
