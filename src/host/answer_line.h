// A sysop's answer to a question, read from standard input.
#pragma once

#include <optional>
#include <string>

namespace kestrel {

/// One line from standard input, without its line end, at most 256 bytes
/// of it kept; nothing at the end of the input.
std::optional<std::string> readAnswerLine();

}  // namespace kestrel
