// --check of KESTREL.CFG: where a run finds it, how a run's reading of it
// ends, the lines it passes over, and the settings it takes.
#pragma once

#include <optional>
#include <string>

#include "config/config.h"
#include "config/load_config.h"

namespace kestrel {

class CheckReport;
class Host;

struct LoadedConfig {
  std::string dosName;   ///< the name a run finds ("" when none is found)
  std::string hostPath;  ///< where that name leads
  std::optional<Config> config;
  std::string ending;  ///< how a run ends instead, when there is no config (UTF-8)
  ConfigNotes notes;
  std::string refused;  ///< why the run's opener refuses the file, or ""
  /// The configuration error a run ends with, when it ends with one.
  std::optional<ConfigFault> fault;
  std::optional<std::string> nodeInfoLine;  ///< the NODEINFO= line a run takes
};

/// KESTREL.CFG found, read and checked by the run's own code, on a screen
/// that is only a model and a host that does not wait; then read once more
/// for the notes on the lines a run passes over.
LoadedConfig loadConfigAsARun(Host& host);

/// Reports the file, how a run ends on it when it does, and its notes.
void showConfigFile(CheckReport& report, Host& host, const LoadedConfig& loaded);

/// Reports the settings as a run uses them.
void showSettings(CheckReport& report, const Config& config);

}  // namespace kestrel
