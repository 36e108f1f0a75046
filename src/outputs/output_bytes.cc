#include "outputs/output_bytes.h"

#include "outputs/forms.h"

namespace kestrel {

std::string outputBytes(const OutputEntry& entry, const Config& config, OutputSources& sources) {
  const OutputSpec& settings = entry.settings();
  // The save file is the history's own store: its lines, every one, as the
  // plain bulletin of the last callers with the node column.
  return formRow(settings).bytes(settings, config.bbsName, sources);
}

}  // namespace kestrel
