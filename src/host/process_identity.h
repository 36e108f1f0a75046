// Who this process runs as, for the sysop's setup check.
#pragma once

#include <optional>
#include <string>

namespace kestrel {

/// The effective user and group of the process, by name where the system
/// knows one.
struct ProcessIdentity {
  unsigned uid = 0;
  unsigned gid = 0;
  std::string user;   ///< "" when the user database names none
  std::string group;  ///< "" when the group database names none
};
ProcessIdentity processIdentity();

/// The uid of the user the user database names `name`; nothing when it
/// names none.
std::optional<unsigned> userIdOf(const std::string& name);

}  // namespace kestrel
