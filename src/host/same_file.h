// Whether two DOS names lead to one file on the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

class Host;
struct ResolvedName;

/// Where a DOS name leads on the host, through the drive mapping, letter
/// case, ".." and links: the file's identity when it exists, otherwise its
/// directory's identity and its name in capitals. Two names with equal keys
/// name one file.
struct HostFileKey {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;  ///< of a file not there yet
  bool operator==(const HostFileKey&) const = default;
};
/// The key of `dosName`, or nothing when the name leads nowhere.
std::optional<HostFileKey> hostFileKey(Host& host, std::string_view dosName);
/// The key of a name already resolved.
std::optional<HostFileKey> hostFileKey(Host& host, const ResolvedName& r);

}  // namespace kestrel
