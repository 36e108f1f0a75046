#include "outputs/own_inputs.h"

#include "host/dos_names.h"
#include "host/run_failure.h"
#include "host/same_file.h"
#include "outputs/output_spec.h"

namespace kestrel {

std::optional<std::string> outputFileName(const Config& config, int index) {
  const std::string& entry = config.outputs[static_cast<std::size_t>(index)];
  if (entry.empty()) return std::nullopt;
  try {
    return outputSpecFor(entry, index).fileName;
  } catch (const RunFailure&) {
    return std::nullopt;  // the writer fails on it before it writes anything
  }
}

const RunInput* inputUnderOutput(Host& host, const Config& config, int index,
                                 std::span<const RunInput> inputs) {
  const std::optional<std::string> fileName = outputFileName(config, index);
  if (!fileName) return nullptr;
  return inputUnder(host, resolveDosName(host, *fileName, CaseSearch::ThisLook), inputs);
}

const RunInput* inputUnder(Host& host, const ResolvedName& resolved,
                           std::span<const RunInput> inputs) {
  const std::optional<HostFileKey> output = hostFileKey(host, resolved);
  if (!output) return nullptr;
  for (const RunInput& input : inputs) {
    if (input.dosName.empty()) continue;
    if (!input.key) input.key = hostFileKey(host, input.dosName);
    if (*input.key == output) return &input;
  }
  return nullptr;
}

}  // namespace kestrel
