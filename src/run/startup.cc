#include "run/startup.h"

#include "callers/caller_format.h"
#include "console/console.h"
#include "host/files.h"
#include "host/host.h"
#include "host/text_lines.h"
#include "run/run_state.h"
#include "services/dos_services.h"
#include "services/number_text.h"

namespace kestrel {

std::optional<int> nodeCandidate(std::string_view text) {
  auto value = roundedValue(numericValue(text));
  if (value && *value >= 1 && *value <= 255) return static_cast<int>(*value);
  return std::nullopt;
}

bool nodeFromDoorSys(Host& host) {
  return !nodeCandidate(host.environment(kNodeVariable).value_or(""));
}

int determineNodeNumber(Host& host) {
  if (!nodeFromDoorSys(host)) return *nodeCandidate(host.environment(kNodeVariable).value_or(""));
  if (!EntryExists(host, kDoorSysName)) return 1;
  TextLines lines(host, kDoorSysName);
  std::string line;
  for (int i = 0; i < 4; ++i) line = lines.next();
  return nodeCandidate(line).value_or(1);
}

void startUp(Run& run) {
  run.history.fill("");
  run.config = Config{};
  run.console.detectDisplay();
  run.console.drawFrame(kBannerLine1, kBannerLine2, kBannerLine3);
  run.nodeNumber = determineNodeNumber(run.host);
}

}  // namespace kestrel
