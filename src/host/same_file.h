// Whether two DOS names lead to one file on the host.
#pragma once

#include <string_view>

namespace kestrel {

class Host;

/// True when the DOS names `a` and `b` lead, through the drive mapping,
/// letter case, ".." and links, to one file: the same file when it exists,
/// or the same name (in any letter case) in the same directory when it does
/// not exist yet. False when either name leads nowhere.
bool sameHostFile(Host& host, std::string_view a, std::string_view b);

}  // namespace kestrel
