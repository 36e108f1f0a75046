#include "watch/watcher.h"

#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/child_process.h"
#include "host/directory_entries.h"
#include "host/directory_events.h"
#include "host/event_wait.h"
#include "host/service_notify.h"
#include "host/standard_output.h"
#include "host/status_descriptor.h"
#include "watch/requests.h"
#include "watch/run_endings.h"
#include "watch/watch_log.h"

namespace kestrel {

namespace {

constexpr std::int64_t kKillAfterMs = 10000;  ///< SIGKILL this long after SIGTERM
constexpr std::int64_t kFirstLockRetryMs = 100;
constexpr std::int64_t kLockRetryMs = 1000;
constexpr int kLooksPerFullScan = 16;          ///< polling: every 16th look lists the directory
constexpr std::size_t kReportLimit = 4096;     ///< a run's report is a few lines
constexpr std::size_t kOutputLimit = 1 << 20;  ///< what of a run's output goes to its log

/// The note a node's lock file holds while a request of it cannot be
/// removed, so that every watcher on the directory leaves it alone.
std::string heldNote(const std::string& name, const EntryIdentity& id) {
  return "held " + name + " " + std::to_string(id.inode) + " " + std::to_string(id.size) + " " +
         std::to_string(id.modifiedNs) + " " + std::to_string(id.changedNs) + "\n";
}

std::string lockName(int node) {
  return ".node" + std::to_string(node) + ".lock";
}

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

void Watcher::startWatching() {
  const std::string every = "every " + o_.intervalText + " s";
  if (const auto network = networkFileSystem(dir_.get())) {
    if (!o_.poll) log_.say("the request directory is on " + *network + ": looking " + every);
    network_ = true;
    polling_ = true;
  }
  polling_ = polling_ || o_.poll;
  if (!polling_) {
    events_ = watchDirectory(dir_.get());
    if (!events_.valid()) {
      polling_ = true;
      log_.say("inotify cannot be used here: looking " + every);
    }
  }
  lastLook_ = identityOfOpen(dir_.get());
  log_.say("watching " + path_ + " for requests " + (polling_ ? every : "through inotify") +
           " (time limit " + std::to_string(o_.limitSeconds) + " s, " + log_.where() + ")");
}

int Watcher::watch() {
  startWatching();
  for (;;) {
    if (needScan_ && !stopping_) scan();
    if (done()) break;
    std::vector<int> fds = {signals_.get(), events_.valid() ? events_.get() : -1};
    for (const auto& [node, w] : busy_)
      fds.push_back(w.phase == NodeWork::Phase::Running ? w.child.pidfd.get() : -1);
    const std::vector<bool> ready = waitForAny(fds, nextWakeMs());
    if (ready[0])
      for (const int s : takeSignals(signals_.get()))
        if (s != SIGCHLD && !stopping_) stop(s);
    if (ready[1]) {
      const DirectoryEvents events = takeDirectoryEvents(events_.get());
      if (events.overflowed || events.directoryGone) needScan_ = true;
      if (events.directoryGone) directoryLost_ = true;
      for (const std::string& name : events.names)
        if (readRequestName(name).kind != RequestName::Kind::NotARequest) needScan_ = true;
      if (events.broken) {
        events_.reset();
        polling_ = true;
        log_.say("inotify stopped: looking every " + o_.intervalText + " s");
      }
    }
    reap();
    timers();
    lookByPoll();
  }
  if (stopping_) {
    log_.say("stopped by " + signalName(stopSignal_));
    return 0;
  }
  if (!o_.node) {
    log_.say("no requests left");
    return 0;
  }
  // The service of a path unit fails when a run did, so that systemd lists
  // it; the request is gone all the same. The ending is its status text.
  if (lastFailure_.empty()) return 0;
  notifyServiceManager("STATUS=" + lastFailure_);
  return 1;
}

bool Watcher::done() const {
  if (!busy_.empty()) return false;
  if (stopping_) return true;
  if (needScan_) return false;
  if (o_.node) return !nodeRequestsLeft_ && !directoryLost_ && !linkSaid_;
  return o_.once;
}

std::int64_t Watcher::nextWakeMs() const {
  const std::int64_t now = monotonicNowMs();
  std::int64_t wake = -1;
  const auto consider = [&](std::int64_t at) {
    const std::int64_t in = at > now ? at - now : 0;
    if (wake < 0 || in < wake) wake = in;
  };
  for (const auto& [node, w] : busy_) {
    if (w.phase != NodeWork::Phase::Running) {
      consider(w.retryAtMs);
    } else {
      consider(w.termSent ? w.killAtMs : w.startedMs + o_.limitSeconds * 1000LL);
      // Without a pidfd the end of a child comes as SIGCHLD, on the signals.
    }
  }
  if (polling_ || directoryLost_ || linkSaid_) consider(nextLookMs_);
  return wake;
}

void Watcher::lookByPoll() {
  if (!(polling_ || directoryLost_ || linkSaid_)) return;
  const std::int64_t now = monotonicNowMs();
  if (now < nextLookMs_) return;
  nextLookMs_ = now + o_.intervalMs;
  if (directoryLost_ || linkSaid_) {
    needScan_ = true;
    return;
  }
  // On a local disk a scan is needed only when the directory changed; a
  // network file system may answer from its cache, so there every look is
  // a scan. Every 16th look is one anyway.
  const EntryIdentity open = identityOfOpen(dir_.get());
  const EntryIdentity named = identityOfPath(path_);
  if (network_ || ++looks_ % kLooksPerFullScan == 0 || !(open == lastLook_) ||
      named.inode != open.inode || named.device != open.device)
    needScan_ = true;
  lastLook_ = open;
}

bool Watcher::directoryUsable() {
  const EntryIdentity named = identityOfPath(path_);
  if (named.kind == EntryIdentity::Kind::Link) {
    if (!linkSaid_)
      log_.say("the request directory " + path_ + " is a link now: nothing in it is touched");
    linkSaid_ = true;
    return false;
  }
  if (named.kind != EntryIdentity::Kind::Directory) {
    directoryLost_ = true;
    return false;
  }
  const EntryIdentity open = identityOfOpen(dir_.get());
  if (named.device != open.device || named.inode != open.inode) {
    Descriptor fresh = openDirectory(path_);
    if (!fresh.valid()) {
      directoryLost_ = true;
      return false;
    }
    dir_ = std::move(fresh);
    if (events_.valid()) events_ = watchDirectory(dir_.get());
    if (!events_.valid() && !polling_) {
      polling_ = true;
      log_.say("inotify cannot be used here: looking every " + o_.intervalText + " s");
    }
    refused_.clear();
    held_.clear();
    log_.say("the request directory " + path_ + " was replaced: watching the new one");
  }
  directoryLost_ = false;
  linkSaid_ = false;
  return true;
}

void Watcher::scan() {
  needScan_ = false;
  if (!directoryUsable()) return;
  nodeRequestsLeft_ = false;
  std::set<std::string> seen;
  for (const std::string& name : namesIn(dir_.get())) {
    const RequestName request = readRequestName(name);
    if (request.kind == RequestName::Kind::NotARequest) continue;
    const EntryIdentity id = identityAt(dir_.get(), name);
    if (!id.exists()) continue;
    seen.insert(name);
    if (request.kind == RequestName::Kind::NoNode) {
      refuse(name, "not a node number from 1 to 255", id);
      continue;
    }
    if (o_.node && request.node != o_.node) continue;
    nodeRequestsLeft_ = true;
    if (id.kind != EntryIdentity::Kind::File) {
      refuse(name, "not a plain file", id);
      continue;
    }
    if (busy_.count(request.node)) continue;  // looked at again when its run ends
    if (const auto h = held_.find(name); h != held_.end() && h->second == id) continue;
    held_.erase(name);
    begin(request.node, name, id);
  }
  // A name that went is forgotten: whatever comes at it later is new.
  std::erase_if(refused_, [&](const auto& entry) { return !seen.count(entry.first); });
  std::erase_if(held_, [&](const auto& entry) { return !seen.count(entry.first); });
}

void Watcher::refuse(const std::string& name, const std::string& why, const EntryIdentity& id) {
  if (const auto r = refused_.find(name); r != refused_.end() && r->second == id) return;
  const std::string shown = "refused request " + shownName(name) + ": " + why;
  // A directory (a DOS user's MD) cannot go with unlink: no need to try.
  if (id.kind != EntryIdentity::Kind::Directory && removeAt(dir_.get(), name) == 0 &&
      !identityAt(dir_.get(), name).exists()) {
    refused_.erase(name);
    log_.say(shown + "; removed");
    return;
  }
  refused_[name] = identityAt(dir_.get(), name);
  log_.say(shown + "; cannot remove it");
}

void Watcher::begin(int node, const std::string& name, const EntryIdentity& id) {
  NodeWork& w = busy_[node];
  w.node = node;
  w.name = name;
  w.request = id;
  w.lock = openLockFileAt(dir_.get(), lockName(node));
  if (!w.lock.fd.valid() && noLockSaid_.insert(node).second)
    log_.say(
        "node " + std::to_string(node) + ": cannot open its lock " + lockName(node) + ": " +
        (w.lock.error == EINVAL ? std::string("it is not a plain file") : errorText(w.lock.error)) +
        ": it runs without one");
  tryLock(w);
}

bool Watcher::noteSaysHeld(const NodeWork& w, const EntryIdentity& id) const {
  if (!w.lock.fd.valid()) return false;
  return readFromStart(w.lock.fd.get(), 512) == heldNote(w.name, id);
}

void Watcher::tryLock(NodeWork& w) {
  w.phase = NodeWork::Phase::WaitingForLock;
  if (w.lock.fd.valid()) {
    if (!tryExclusiveLock(w.lock.fd.get())) {
      // Held by another process (another watcher's run, or something
      // stuck): said once, and tried again on the clock, not on every
      // event of the directory.
      ++w.lockTries;
      w.retryAtMs = monotonicNowMs() + (w.lockTries == 1 ? kFirstLockRetryMs : kLockRetryMs);
      if (w.lockTries == 3 && !w.lockHeldSaid) {
        w.lockHeldSaid = true;
        log_.report(w.node, "another process holds the node's lock " + lockName(w.node) + ": " +
                                shownName(w.name) + " waits, looked at again every second");
      }
      return;
    }
    if (!stillNamedAt(dir_.get(), lockName(w.node), w.lock.fd.get())) {
      // The lock file was replaced while this took it: the lock of the
      // file now at the name is the one that counts.
      w.lock = openLockFileAt(dir_.get(), lockName(w.node));
      w.retryAtMs = monotonicNowMs();
      ++w.lockTries;
      return;
    }
  }
  const EntryIdentity now = identityAt(dir_.get(), w.name);
  if (now.kind != EntryIdentity::Kind::File) {  // gone, run by another watcher
    release(w.node);
    return;
  }
  if (noteSaysHeld(w, now)) {
    held_[w.name] = now;
    release(w.node);
    return;
  }
  w.request = now;
  startRun(w);
}

void Watcher::startRun(NodeWork& w) {
  w.phase = NodeWork::Phase::Running;
  w.atLimit = w.termSent = w.killSent = false;
  w.startedMs = monotonicNowMs();
  w.output = anonymousFile("kestrel-run-output");
  w.report = anonymousFile("kestrel-run-report");
  log_.nodeLine(w.node, shownName(w.name));
  if (!w.output.valid() || !w.report.valid()) {
    EndedRun run;
    run.startError = EMFILE;
    ended(w, run);
    return;
  }
  std::vector<std::string> arguments = o_.command;
  arguments.push_back(std::to_string(w.node));
  w.child = startChild(arguments, {{"WCNODEID", std::to_string(w.node)}, {kStatusFdVariable, "3"}},
                       w.output.get(), w.report.get());
  if (w.child.error) {
    EndedRun run;
    run.startError = w.child.error;
    ended(w, run);
  }
}

void Watcher::reap() {
  std::vector<int> nodes;
  for (const auto& [node, w] : busy_)
    if (w.phase == NodeWork::Phase::Running) nodes.push_back(node);
  for (const int node : nodes) {
    NodeWork& w = busy_.at(node);
    const int status = reapChild(w.child);
    if (status < 0) continue;
    w.child = StartedChild();
    EndedRun run;
    run.status = status;
    run.stoppedAtLimit = w.atLimit;
    run.killedAtLimit = w.atLimit && w.killSent;
    run.watcherStopped = stopping_;
    run.report = readEndingReport(readFromStart(w.report.get(), kReportLimit));
    ended(w, run);
  }
}

void Watcher::ended(NodeWork& w, EndedRun run) {
  const std::int64_t now = monotonicNowMs();
  const std::string output = w.output.valid() ? readFromStart(w.output.get(), kOutputLimit) : "";
  w.output.reset();
  w.report.reset();
  // "Lock not obtained" while DOS still waits: the call can still be saved,
  // so the node runs again, later, while a run fits in DOS's wait.
  if (run.status == 2 && !run.startError && !stopping_ && w.attempt < o_.reruns &&
      identityAt(dir_.get(), w.name) == w.request) {
    const std::int64_t ageMs = wallNowSeconds() * 1000 - w.request.modifiedNs / 1000000;
    if (const auto delay =
            rerunDelayMs(o_.reruns - w.attempt, ageMs, now - w.startedMs, o_.dosWaitSeconds)) {
      ++w.attempt;
      log_.nodeOutput(w.node, output);
      run.report.caller.clear();  // said once, with the ending that counts
      const std::int64_t tenths = (*delay + 50) / 100;
      log_.report(w.node, endingText(run, o_.limitSeconds) + "; run again (" +
                              std::to_string(w.attempt) + " of at most " +
                              std::to_string(o_.reruns) + ") in " + std::to_string(tenths / 10) +
                              "." + std::to_string(tenths % 10) + " s");
      w.phase = NodeWork::Phase::WaitingToRerun;
      w.retryAtMs = now + *delay;
      return;
    }
  }
  // The request goes first: DOS goes on as soon as it is gone.
  std::vector<std::string> after;
  finishRequest(w, after);
  log_.nodeOutput(w.node, output);
  for (const std::string& line : after) log_.nodeLine(w.node, line);
  const std::string what = endingText(run, o_.limitSeconds);
  log_.report(w.node, what);
  if (run.status != 0 || run.startError || run.stoppedAtLimit)
    lastFailure_ = "node " + std::to_string(w.node) + ": " + what;
  release(w.node);
}

void Watcher::finishRequest(NodeWork& w, std::vector<std::string>& after) {
  const EntryIdentity now = identityAt(dir_.get(), w.name);
  if (!now.exists()) return;
  if (!(now == w.request)) {
    after.push_back(shownName(w.name) + " changed during the run: it is run next");
    return;
  }
  const int error = removeAt(dir_.get(), w.name);
  if (error == 0 && !identityAt(dir_.get(), w.name).exists()) return;
  const std::string why = error ? errorText(error) : "it is still there";
  held_[w.name] = now;
  if (w.lock.fd.valid() && w.lock.ours) replaceContents(w.lock.fd.get(), heldNote(w.name, now));
  log_.report(w.node, "cannot remove the request " + shownName(w.name) + ": " + why +
                          "; it is not run again until it changes");
}

void Watcher::release(int node) {
  busy_.erase(node);
  needScan_ = true;
}

void Watcher::timers() {
  const std::int64_t now = monotonicNowMs();
  std::vector<int> nodes;
  for (const auto& [node, w] : busy_) nodes.push_back(node);
  for (const int node : nodes) {
    auto found = busy_.find(node);
    if (found == busy_.end()) continue;
    NodeWork& w = found->second;
    switch (w.phase) {
      case NodeWork::Phase::Running:
        if (!w.termSent && now >= w.startedMs + o_.limitSeconds * 1000LL) {
          w.atLimit = true;
          w.termSent = true;
          w.killAtMs = now + kKillAfterMs;
          signalChild(w.child, SIGTERM);
        } else if (w.termSent && !w.killSent && now >= w.killAtMs) {
          w.killSent = true;
          signalChild(w.child, SIGKILL);
        }
        break;
      case NodeWork::Phase::WaitingForLock:
        if (now >= w.retryAtMs) tryLock(w);
        break;
      case NodeWork::Phase::WaitingToRerun:
        if (now < w.retryAtMs) break;
        if (identityAt(dir_.get(), w.name) == w.request) {
          startRun(w);
        } else {
          log_.nodeLine(w.node,
                        shownName(w.name) + " changed before its run again: it is run anew");
          release(node);
        }
        break;
    }
  }
}

void Watcher::stop(int signal) {
  stopping_ = true;
  stopSignal_ = signal;
  const std::int64_t now = monotonicNowMs();
  std::vector<int> idle;
  for (auto& [node, w] : busy_) {
    if (w.phase == NodeWork::Phase::Running) {
      if (!w.termSent) {
        w.termSent = true;
        w.killAtMs = now + kKillAfterMs;
        signalChild(w.child, SIGTERM);
      }
    } else {
      idle.push_back(node);
    }
  }
  // A request still waiting for its node's lock, or for a run again, has
  // had no run that got anywhere: it stays for the watcher that comes next.
  for (const int node : idle) {
    log_.report(node, shownName(busy_.at(node).name) +
                          " is left for the next watcher (the watcher was stopped)");
    busy_.erase(node);
  }
}

}  // namespace

int runWatcher(const WatchOptions& options) {
  const auto refuse = [](const std::string& why) {
    writeStandardError("kestrel-watch: " + why + "\n");
    return 2;
  };
  Descriptor signals = takeSignalsAsEvents();
  const std::string path = absolutePath(options.requestDirectory);
  if (options.node && identityOfPath(path).kind == EntryIdentity::Kind::Link) {
    // For a service started by a path unit, an exit would only start it
    // again: it says so once and waits until the name is a directory again.
    writeStandardError("kestrel-watch: the request directory " + path +
                       " is a link: nothing in it is touched\n");
    while (identityOfPath(path).kind == EntryIdentity::Kind::Link) {
      if (waitForAny({signals.get()}, 1000)[0]) {
        for (const int s : takeSignals(signals.get()))
          if (s != SIGCHLD) return 0;
      }
    }
  }
  if (identityOfPath(path).kind == EntryIdentity::Kind::Link)
    return refuse("the request directory " + path + " is a link; give the directory itself");
  Descriptor dir = openDirectory(path);
  if (!dir.valid()) return refuse("no request directory " + path);
  Descriptor logs;
  std::string shownLogs = "standard output";
  if (!options.logToOutput) {
    logs = openLogDirectory(options.logDirectory);
    shownLogs = resolvedPath(options.logDirectory);
    if (!logs.valid()) return refuse("cannot write logs in " + shownLogs);
  }
  const WatchLog log(std::move(logs), shownLogs);
  Watcher watcher(options, log, path, std::move(dir), std::move(signals));
  return watcher.watch();
}

}  // namespace kestrel
