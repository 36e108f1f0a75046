// Standard output for the sysop's commands that print and end at once.
#pragma once

#include <string_view>

namespace kestrel {

/// True when standard output is a terminal.
bool standardOutputIsTerminal();

/// Writes all the bytes to standard output (or standard error).
void writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);

}  // namespace kestrel
