// Repeated calls shown once: "/COLLAPSE=minutes" on a WRITE= line.
#pragma once

#include <span>
#include <vector>

#include "outputs/call_dates.h"
#include "services/web_text.h"

namespace kestrel {

/// Which of the calls (newest first) an output with a collapse window of
/// `minutes` shows: a call is left out when the next newer call of the same
/// name, on any node, came less than `minutes` after it, so each run of
/// repeated calls shows its newest call alone. A call whose time is not
/// known ("00:00") is always shown and leaves out no other.
std::vector<bool> callsShown(std::span<const DatedCall> calls, int minutes);

}  // namespace kestrel
