#include "outputs/entries.h"

#include <algorithm>

#include "host/run_failure.h"

namespace kestrel {

const OutputSpec& OutputEntry::settings() const {
  if (!parsed) raiseFailure(failure);
  return *parsed;
}

std::vector<OutputEntry> outputEntries(const Config& config) {
  std::vector<OutputEntry> entries;
  const int last = std::min(config.outputCount, kMaxOutputs);
  for (int i = 0; i <= last; ++i) {
    OutputEntry entry;
    entry.index = i;
    entry.text = config.outputs[i];
    if (!entry.empty()) {
      try {
        entry.parsed = outputSpecFor(entry.text, i);
      } catch (const RunFailure& f) {
        entry.failure = f.number;
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace kestrel
