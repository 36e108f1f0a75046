// kestrel-watch: runs KESTREL for the calls that DOS nodes hand over.
//
// After a call, a node's KESTREL.BAT leaves a request NODEn.REQ in the
// request directory and waits until it is gone. The watcher sees the
// request (at once through inotify on a local disk, by looking every
// quarter second on NFS), runs the command for node n, logs what it printed
// and how it ended, and removes the request it ran for; then the node goes
// on. Each node has at most one run at a time across every watcher on the
// directory (an flock on .nodeN.lock beside the requests); different nodes
// run side by side.
#include <span>

#include "host/standard_output.h"
#include "watch/watch_options.h"
#include "watch/watcher.h"

int main(int argc, char** argv) {
  const kestrel::WatchCommandLine line =
      kestrel::readWatchCommandLine(std::span<const char* const>(argv + 1, argv + argc));
  if (line.help) {
    kestrel::writeStandardOutput(kestrel::watchUsage());
    return 0;
  }
  if (!line.refused.empty()) {
    kestrel::writeStandardError("kestrel-watch: " + line.refused + "\n" + kestrel::watchUsage());
    return 2;
  }
  return kestrel::runWatcher(line.options);
}
