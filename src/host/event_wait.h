// Waiting for what the watcher answers to: its descriptors, the signals
// that stop it and the ends of its children, and the clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/descriptor.h"

namespace kestrel {

/// Holds back SIGTERM, SIGINT, SIGHUP and SIGCHLD for good and gives them
/// on a descriptor instead; SIGPIPE is ignored.
Descriptor takeSignalsAsEvents();

/// The signals that came, oldest first, without waiting.
std::vector<int> takeSignals(int signals);

/// Waits until one of `fds` (invalid ones, -1, are skipped) can be read
/// or `timeoutMs` has passed (-1: no limit). True for each that is ready.
std::vector<bool> waitForAny(const std::vector<int>& fds, std::int64_t timeoutMs);

/// Milliseconds on a clock that never goes back.
std::int64_t monotonicNowMs();
/// Seconds since the Unix epoch.
std::int64_t wallNowSeconds();
/// The local date and time now, as "2026-12-21 21:05:09".
std::string localStamp();
/// The name of a signal ("SIGTERM"), or its number as text.
std::string signalName(int signal);

}  // namespace kestrel
