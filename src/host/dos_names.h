// DOS names (drive letter, backslashes, any letter case) as host paths.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// Where a DOS name leads on the host.
struct ResolvedName {
  /// 0, or the errno of the failure: ENOENT/ENOTDIR with `onDirectory` for
  /// a drive or directory on the way that does not exist, ENAMETOOLONG for
  /// a name the drive rules reject.
  int err = 0;
  bool onDirectory = false;
  /// The host path: the entry's existing name when it exists, the name as
  /// written when it does not.
  std::string hostPath;
  /// The directory holding the entry, and the last component (as written
  /// when `hostPath` does not exist yet; may hold wildcards).
  std::string hostDir;
  std::string lastComponent;
  /// The last component exists on the host.
  bool exists = false;
};

/// Maps a DOS name to a host path. Drive letters name directories through
/// KESTREL_DRIVE_<letter>; drive C defaults to the working directory; names
/// without a drive are relative to the current directory. Each component is
/// looked up case-insensitively; ".." never climbs above a drive's root.
ResolvedName resolveDosName(Host& host, std::string_view name);

/// The letter (A-Z) of the current drive: the mapped drive whose directory
/// holds the working directory (the deepest one), or C.
char currentDrive(Host& host);

/// The working directory as seen from the current drive, without drive and
/// leading backslash ("" at the root), in DOS form ("WC\NODE1").
std::string currentDosDirectory(Host& host);

/// DOS-style wildcard match (* and ?), letters compared case-insensitively.
bool wildcardMatch(std::string_view pattern, std::string_view name);

/// True when the text holds * or ?.
bool hasWildcards(std::string_view text);

}  // namespace kestrel
