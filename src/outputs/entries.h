// The output list: the save file (entry 0) and every WRITE= entry, each
// parsed once into its settings or the failure it raises.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "outputs/output_spec.h"

namespace kestrel {

/// One entry of the output list.
struct OutputEntry {
  int index = 0;
  std::string text;                  ///< the entry as KESTREL.CFG gave it ("" when rejected)
  std::optional<OutputSpec> parsed;  ///< its settings, when they can be read
  int failure = 0;                   ///< else the failure number reaching it raises
  bool empty() const { return text.empty(); }
  /// The settings; raises the entry's failure when they cannot be read.
  const OutputSpec& settings() const;
};

/// Entries 0 to the last WRITE= entry, in their order.
std::vector<OutputEntry> outputEntries(const Config& config);

}  // namespace kestrel
