#include "host/process_identity.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace kestrel {

ProcessIdentity processIdentity() {
  ProcessIdentity id;
  id.uid = geteuid();
  id.gid = getegid();
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* foundUser = nullptr;
  if (getpwuid_r(id.uid, &pw, buffer.data(), buffer.size(), &foundUser) == 0 && foundUser)
    id.user = foundUser->pw_name;
  group gr{};
  group* foundGroup = nullptr;
  if (getgrgid_r(id.gid, &gr, buffer.data(), buffer.size(), &foundGroup) == 0 && foundGroup)
    id.group = foundGroup->gr_name;
  return id;
}

std::optional<unsigned> userIdOf(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
    return std::nullopt;
  return found->pw_uid;
}

}  // namespace kestrel
