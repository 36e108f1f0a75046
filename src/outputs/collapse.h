// Repeated calls shown once: "/COLLAPSE=minutes" on a WRITE= line.
#pragma once

#include <span>
#include <vector>

#include "callers/callers.h"
#include "outputs/call_dates.h"
#include "services/web_text.h"

namespace kestrel {

/// Which of the calls (newest first) an output with a collapse window of
/// `minutes` shows: a call is left out when the next newer call of the same
/// name, on any node, came less than `minutes` after it, so each run of
/// repeated calls shows its newest call alone. A call whose time is not
/// known ("00:00") is always shown and leaves out no other.
std::vector<bool> callsShown(std::span<const DatedCall> calls, int minutes);

/// The history as such an output lists it: the calls left out are taken
/// out and the later ones move up. Lines that hold no call in KESTREL's
/// layout stay. Years are worked out from `today`, so that 31 December is
/// followed by 1 January.
CallerHistory collapsedHistory(const CallerHistory& history, int minutes, const CivilTime& today);

}  // namespace kestrel
