// A line of the call log, or of the save file, as it comes: any bytes. A
// line that parses as a call writes back as a line that parses as the same
// call; the fields of a stored line are read without fault.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "callers/call_log.h"
#include "callers/stored_call.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrel;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (const std::optional<LoggedCall> call = parseCallLogLine(line)) {
    const std::string again = callLogLine(*call);
    const std::optional<LoggedCall> back =
        parseCallLogLine(std::string_view(again).substr(0, again.size() - 1));
    if (!back || !sameCall(*back, *call) || back->location != call->location ||
        back->rate != call->rate || back->baud != call->baud || back->when != call->when)
      std::abort();
  }
  if (const std::optional<StoredCall> stored = readStoredCall(line)) {
    if (stored->node < 1 || stored->month < 1 || stored->month > 12) std::abort();
  }
  return 0;
}
