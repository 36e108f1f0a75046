// The watcher's command line.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace kestrel {

struct WatchOptions {
  int limitSeconds = 300;    ///< -t: a run's time limit
  std::string logDirectory;  ///< -l: where nodeN.log go ("" with logToOutput)
  bool logToOutput = false;  ///< -l -: the node logs go to standard output
  std::string intervalText = "0.25";
  int intervalMs = 250;      ///< -i: how often to look without inotify
  int reruns = 3;            ///< -r: runs again after "lock not obtained"
  int dosWaitSeconds = 360;  ///< -w: how long KESTREL.BAT waits
  bool poll = false;         ///< --poll: never inotify
  bool once = false;         ///< --once
  int node = 0;              ///< --node N, 0 for every node
  std::string requestDirectory;
  std::vector<std::string> command;
};

/// What the command line asks for: the options, the help text, or a
/// refusal with its reason (status 2).
struct WatchCommandLine {
  WatchOptions options;
  bool help = false;
  std::string refused;  ///< why the line was refused, "" when it was not
};

/// Reads the arguments after the program's name.
WatchCommandLine readWatchCommandLine(std::span<const char* const> arguments);

/// The --help text.
std::string watchUsage();

}  // namespace kestrel
