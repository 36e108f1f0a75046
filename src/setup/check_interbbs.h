// --check of the InterBBS last callers: the settings, the packet directory,
// the echo area the posts are read from, and what the last read found.
#pragma once

namespace kestrel {

class CheckReport;
class Host;
struct Config;

/// Shows the IBBS... settings (never the packet password), looks at the
/// directories, the base and the store as a run uses them, and says what
/// the last read found and dropped, and what waits to be read now. Reads
/// only: the base and the store are left as they are.
void checkInterbbs(CheckReport& report, Host& host, const Config& config);

}  // namespace kestrel
