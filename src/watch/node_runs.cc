// One node's request, from the moment the watcher takes it up: the node's lock,
// the run, its time limit, the reruns after "lock not obtained", and the
// request removed (or held) once the run has ended.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "host/child_process.h"
#include "host/directory_entries.h"
#include "host/event_wait.h"
#include "host/status_descriptor.h"
#include "watch/requests.h"
#include "watch/run_endings.h"
#include "watch/watcher_state.h"

namespace kestrel {

namespace {

constexpr std::int64_t kFirstLockRetryMs = 100;
constexpr std::int64_t kLockRetryMs = 1000;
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

}  // namespace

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

}  // namespace kestrel
