// The light scrambling every InterBBS last-callers post carries its fields in.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

/// Each byte from 33 to 126 turned 47 places round that range; every other
/// byte kept. Applying it twice gives the text back.
std::string rot47(std::string_view text);

}  // namespace kestrel
