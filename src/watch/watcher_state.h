// The watcher's state, shared by its two halves: watcher.cc (the loop, the
// request directory and its scan) and node_runs.cc (one node's request,
// from its lock to its removal).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/child_process.h"
#include "host/descriptor.h"
#include "host/directory_entries.h"
#include "watch/run_endings.h"
#include "watch/watch_log.h"
#include "watch/watch_options.h"

namespace kestrel {

/// SIGKILL this long after SIGTERM, at the time limit or at a stop.
inline constexpr std::int64_t kKillAfterMs = 10000;

/// One node's request from the moment it is taken up until its request is
/// gone or held.
struct NodeWork {
  enum class Phase { WaitingForLock, Running, WaitingToRerun } phase = Phase::WaitingForLock;
  int node = 0;
  std::string name;       ///< the request, as named in the directory
  EntryIdentity request;  ///< as it was when its run started
  LockFileOpened lock;    ///< the node's lock file (invalid: runs without one)
  std::int64_t retryAtMs = 0;
  int lockTries = 0;
  bool lockHeldSaid = false;
  StartedChild child;
  Descriptor output, report;
  std::int64_t startedMs = 0;
  bool atLimit = false, termSent = false, killSent = false;
  std::int64_t killAtMs = 0;
  int attempt = 0;  ///< reruns after "lock not obtained" so far
};

class Watcher {
 public:
  Watcher(const WatchOptions& options, const WatchLog& log, std::string path, Descriptor dir,
          Descriptor signals)
      : o_(options),
        log_(log),
        path_(std::move(path)),
        dir_(std::move(dir)),
        signals_(std::move(signals)) {}

  int watch();

 private:
  void startWatching();
  bool directoryUsable();
  void scan();
  void refuse(const std::string& name, const std::string& why, const EntryIdentity& id);
  void begin(int node, const std::string& name, const EntryIdentity& id);
  void tryLock(NodeWork& w);
  bool noteSaysHeld(const NodeWork& w, const EntryIdentity& id) const;
  void startRun(NodeWork& w);
  void reap();
  void ended(NodeWork& w, EndedRun run);
  void finishRequest(NodeWork& w, std::vector<std::string>& after);
  void release(int node);
  void timers();
  void stop(int signal);
  void lookByPoll();
  std::int64_t nextWakeMs() const;
  bool done() const;

  const WatchOptions& o_;
  const WatchLog& log_;
  std::string path_;
  Descriptor dir_;
  Descriptor signals_;
  Descriptor events_;  ///< inotify, invalid while polling
  bool polling_ = false;
  bool network_ = false;
  bool directoryLost_ = false;  ///< gone, a link or replaced: looked at on the clock
  bool linkSaid_ = false;
  bool needScan_ = true;
  bool nodeRequestsLeft_ = false;  ///< --node: the last scan saw a request of the node
  int looks_ = 0;
  EntryIdentity lastLook_;
  std::int64_t nextLookMs_ = 0;
  bool stopping_ = false;
  int stopSignal_ = 0;
  std::map<int, NodeWork> busy_;
  std::map<std::string, EntryIdentity> refused_;  ///< refused, could not be removed
  std::map<std::string, EntryIdentity> held_;     ///< run, could not be removed
  std::set<int> noLockSaid_;
  std::string lastFailure_;  ///< --node: the last run that ended other than status 0
};

}  // namespace kestrel
