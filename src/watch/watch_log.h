// Where the watcher writes: its own lines on standard error, and each
// node's log (nodeN.log in the log directory, or standard output).
#pragma once

#include <string>
#include <string_view>

#include "host/descriptor.h"

namespace kestrel {

class WatchLog {
 public:
  /// Node logs in the directory `logDirectory` holds open, or on standard
  /// output when it is invalid.
  WatchLog(Descriptor logDirectory, std::string shownDirectory);

  /// A line of the watcher's own: "2026-12-21 21:05:09 kestrel-watch: TEXT".
  void say(std::string_view text) const;
  /// A line of node `node`'s log: "==== 2026-12-21 21:05:09 node N: TEXT".
  void nodeLine(int node, std::string_view text) const;
  /// Bytes a run wrote, appended to node `node`'s log as they are.
  void nodeOutput(int node, std::string_view bytes) const;
  /// A node's ending: in its log and, unless that is standard output (the
  /// journal under systemd, which has it then), on standard error too.
  void report(int node, std::string_view text) const;

  /// Where the node logs go, in words for the start line.
  std::string where() const;

 private:
  void append(int node, std::string_view bytes) const;

  Descriptor directory_;
  std::string shown_;
};

}  // namespace kestrel
