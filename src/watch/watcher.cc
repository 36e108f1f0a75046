#include "watch/watcher.h"

#include <csignal>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/directory_entries.h"
#include "host/directory_events.h"
#include "host/event_wait.h"
#include "host/service_notify.h"
#include "host/standard_output.h"
#include "watch/requests.h"
#include "watch/watch_log.h"
#include "watch/watcher_state.h"

namespace kestrel {

namespace {

constexpr int kLooksPerFullScan = 16;  ///< polling: every 16th look lists the directory

}  // namespace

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