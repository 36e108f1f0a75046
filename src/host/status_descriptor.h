// The descriptor a run's report goes to: the program that started the run
// opens it, and names it in the environment.
#pragma once

#include <string_view>

namespace kestrel {

/// The environment variable naming the descriptor (a number from 3 up).
inline constexpr const char* kStatusFdVariable = "KESTREL_STATUS_FD";

/// Writes `bytes` to the descriptor that `fdText` names, when it is a
/// number from 3 up and an open pipe or plain file; nothing otherwise.
/// The descriptor stays open. A failure is dropped: the report is a
/// courtesy to the caller, never a reason for the run to fail.
void writeStatusDescriptor(std::string_view fdText, std::string_view bytes);

}  // namespace kestrel
