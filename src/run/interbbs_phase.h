// The run's InterBBS work for one call: its post out, the others' in.
#pragma once

#include <optional>
#include <string>

namespace kestrel {

struct Run;

/// The host setting that names the file holding the packet password.
inline constexpr const char* kPacketPasswordFileKey = "KESTREL_PACKET_PASSWORD_FILE";

/// For the run's call (logged now, or found recorded): when the board
/// posts and the store has no post of this call yet, leaves its packet and
/// notes it in the store; with `readArea`, reads the area's new posts into
/// the store. Runs under the lock, before the save file is written. A
/// packet or store that cannot be written costs no call: it is an extra not
/// written (extraNotWritten; in the store too, when it can be) and the run
/// goes on.
void interbbsPhase(Run& run, bool readArea);

/// The packet password from the file the host setting names: its first
/// line, blanks at the ends removed, at most 8 bytes; "" without the
/// setting. Nothing when the file cannot be read (`err` says why).
std::optional<std::string> packetPassword(Run& run, int& err);

}  // namespace kestrel
