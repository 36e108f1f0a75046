#include "outputs/own_inputs.h"

#include "host/run_failure.h"
#include "host/same_file.h"
#include "outputs/output_spec.h"

namespace kestrel {

const RunInput* inputUnderOutput(Host& host, const Config& config, int index,
                                 std::span<const RunInput> inputs) {
  const std::string& entry = config.outputs[static_cast<std::size_t>(index)];
  if (entry.empty()) return nullptr;
  std::string fileName;
  try {
    fileName = outputSpecFor(entry, index).fileName;
  } catch (const RunFailure&) {
    return nullptr;  // the writer fails on it before it writes anything
  }
  const std::optional<HostFileKey> output = hostFileKey(host, fileName);
  if (!output) return nullptr;
  for (const RunInput& input : inputs) {
    if (input.dosName.empty()) continue;
    if (!input.key) input.key = hostFileKey(host, input.dosName);
    if (*input.key == output) return &input;
  }
  return nullptr;
}

}  // namespace kestrel
