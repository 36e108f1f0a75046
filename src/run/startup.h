// Start-up: the run-wide values, the frame with the banner and the node.
#pragma once

#include <optional>
#include <string_view>

namespace kestrel {

struct Run;
class Host;

inline constexpr const char* kBannerLine1 =
    " KESTREL, version 1.13 for Wildcat 3.x BBS data files ";
inline constexpr const char* kBannerLine2 = "Last callers bulletins for every node of the board";
inline constexpr const char* kBannerLine3 = "Made for sysops, by sysops";

/// The environment variable the board sets to the node's number.
inline constexpr const char* kNodeVariable = "WCNODEID";
/// The file whose line 4 gives the node number when the variable does not.
inline constexpr const char* kDoorSysName = "DOOR.SYS";

/// Prepares the run: the display, the frame, the node number.
void startUp(Run& run);

/// A node number candidate: the text's value rounded half to even, when it
/// lies from 1 to 255; any other value, of any size, is out of range.
std::optional<int> nodeCandidate(std::string_view text);

/// Whether the node number is looked for in DOOR.SYS: WCNODEID holds no
/// node. DOOR.SYS is then one of the run's inputs.
bool nodeFromDoorSys(Host& host);

/// The node number: WCNODEID when it holds 1 to 255, otherwise line 4 of
/// DOOR.SYS in the current directory when that holds 1 to 255, otherwise 1.
int determineNodeNumber(Host& host);

}  // namespace kestrel
