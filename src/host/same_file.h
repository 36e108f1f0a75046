// Whether two DOS names lead to one file on the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// True when the DOS names `a` and `b` lead, through the drive mapping,
/// letter case, ".." and links, to one file: the same file when it exists,
/// or the same name (in any letter case) in the same directory when it does
/// not exist yet. False when either name leads nowhere.
bool sameHostFile(Host& host, std::string_view a, std::string_view b);

/// Where a DOS name leads on the host, as sameHostFile compares it: the
/// file's identity when it exists, otherwise its directory's identity and
/// its name in capitals.
struct HostFileKey {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;  ///< of a file not there yet
  bool operator==(const HostFileKey&) const = default;
};
/// The key of `dosName`, or nothing when the name leads nowhere.
std::optional<HostFileKey> hostFileKey(Host& host, std::string_view dosName);

}  // namespace kestrel
