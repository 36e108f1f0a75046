// What a run ended by SIGINT, SIGTERM or SIGHUP still does once its files
// are cleaned up: the signal handler may do nothing but async-signal-safe
// calls, so it hands the rest (counting the ending in the board's metrics)
// to a fresh image of this same program, which ends with the same status,
// 128 + the signal's number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

/// The name the fresh image is started under (its argv[0]): main knows it
/// from every other way of starting the program.
inline constexpr std::string_view kSignalEpilogueName = "kestrel (ended by a signal)";

/// Arms the epilogue: after a fatal signal's cleanup the program starts
/// again as kSignalEpilogueName with the signal's number, then each of
/// `arguments`, in the same environment and directory. A text too long for
/// the handler's buffers, or a system without /proc/self/exe, leaves it
/// unarmed.
void armSignalEpilogue(std::initializer_list<std::string_view> arguments);

/// The run counts its ending itself from here on: no epilogue.
void disarmSignalEpilogue();

/// Called by the signal handler after its cleanup. Async-signal-safe;
/// returns only when the epilogue is unarmed or cannot start.
void runSignalEpilogue(int sig);

}  // namespace kestrel
