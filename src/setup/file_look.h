// One file a run uses, as --check finds it: where its DOS name leads, and
// whether a run can read or write it the way it needs to.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

class CheckReport;
class Host;

/// What a run does with a file.
enum class Use {
  Read,         ///< reads it; it must be there (NODEINFO.DAT)
  ReadReplace,  ///< reads it when there, then replaces it (the save file)
  Replace,      ///< replaces it: temporary file beside it, then a rename
  Lock,         ///< creates and deletes it (the lock file)
  Append,       ///< appends to it after a failure (the error log)
  Log,          ///< appends every call to it; a run goes on without it (the call log)
  Extra,        ///< replaces it; a run goes on without it (a page, a document)
};

struct FileLook {
  bool reachable = false;  ///< the name leads to a place on the host
  bool usable = false;     ///< a run can use it the way it needs to
  bool exists = false;
  bool readable = false;  ///< a regular file this process may read
  std::string hostPath;
};

/// Reports one file a run uses: its DOS name, host path, whether it is
/// there, and whether it can be read or written the way the run does it.
FileLook lookAtFile(CheckReport& report, Host& host, std::string_view label,
                    std::string_view dosName, Use use);

}  // namespace kestrel
