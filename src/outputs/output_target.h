// What stands at an output's name before a run replaces it: only a file
// one of the table's forms recognises as its own (own_files.h) is replaced.
#pragma once

#include <string_view>

namespace kestrel {

class Host;
struct ResolvedName;

/// What stands at an output's name, for the run that would replace it.
enum class OutputTarget {
  Free,  ///< nothing, a file KESTREL writes, an empty file, or a directory (the writer fails on it)
  Foreign,     ///< a file no form of KESTREL's recognises
  NotAFile,    ///< a FIFO, a device or a socket
  Unreadable,  ///< a file that cannot be read to tell
};

/// Looks at the file at `dosName` without opening anything but a regular
/// file, reading no more than its first and last bytes.
OutputTarget outputTarget(Host& host, std::string_view dosName);
/// The same for a name resolved a moment ago: what its lookup saw tells
/// the kind of entry and its size, and only a regular file is opened.
OutputTarget outputTarget(Host& host, const ResolvedName& r);

/// What row 14 says of a skipped target ("NOT WRITTEN BY KESTREL").
std::string_view skippedTargetText(OutputTarget target);

}  // namespace kestrel
