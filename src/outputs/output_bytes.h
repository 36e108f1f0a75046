// The one place that decides what an output holds: the writing pass, the
// mend pass and --check all take an output's bytes from here.
#pragma once

#include <string>

#include "config/config.h"
#include "outputs/entries.h"
#include "outputs/sources.h"

namespace kestrel {

/// The bytes of `entry` (not empty) from the sources' history: the save
/// file for entry 0, else its row's form of its content. Raises the
/// entry's failure when its settings cannot be read, and RunFailure when a
/// source cannot be read.
std::string outputBytes(const OutputEntry& entry, const Config& config, OutputSources& sources);

}  // namespace kestrel
