// A word to the service manager that started this process, when one did
// (systemd names its socket in NOTIFY_SOCKET).
#pragma once

#include <string_view>

namespace kestrel {

/// Sends one notification, such as "STATUS=node 5: status 5: ...". Nothing
/// happens without NOTIFY_SOCKET; a failure is dropped.
void notifyServiceManager(std::string_view message);

}  // namespace kestrel
