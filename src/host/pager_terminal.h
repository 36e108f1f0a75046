// The terminal that --show pages on: its size, and one key at a time.
#pragma once

#include <optional>

namespace kestrel {

/// The size of the terminal on standard output.
struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

/// The size of the terminal when standard output and standard input are
/// both a terminal (so that a key can answer a prompt); nothing otherwise.
/// A terminal that reports no size is taken as 80 x 25.
std::optional<TerminalSize> pagingTerminal();

/// Waits for one key on standard input, with echo and line mode off, and
/// puts the terminal back as it was before it returns; SIGINT, SIGTERM and
/// SIGHUP meanwhile put it back too and end the program. Returns the key's
/// first byte (the rest of an escape sequence is read past), or nothing at
/// the end of the input.
std::optional<char> waitForKey();

}  // namespace kestrel
