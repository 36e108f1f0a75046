// DOS names (drive letter, backslashes, any letter case) as host paths.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kestrel {

class DirectoryListing;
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
  /// Of an existing entry (links followed): whether it is a directory or a
  /// regular file, its size, its time of last change and its permission
  /// bits.
  bool isDirectory = false;
  bool isRegular = false;
  std::int64_t size = 0;
  std::time_t modified = 0;
  unsigned permissions = 0;
  /// Which file it is (links followed): its device and inode.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

/// How a name without an exact match is looked for in other letter cases.
/// Whatever is found is checked on the host at that moment; the searches
/// differ only in how a name found nowhere is known to be missing.
enum class CaseSearch {
  /// By a listing made now, unless the run's own listing already holds
  /// the name. For every name other nodes may create: the lock above all.
  Fresh,
  /// By a listing made in the run's current look at the board (see
  /// NameCache::newLook): for the lock's creation, which follows a fresh
  /// look at the same name at once.
  ThisLook,
  /// Like ThisLook, but a name that listing does not hold in any letter
  /// case is missing without a look at the name as written: for the lock's
  /// creation only, whose link or exclusive create fails by itself on a
  /// name taken since.
  ThisLookListed,
  /// By the run's own listing when it was taken since the run took the
  /// board's lock: for the run's outputs, which only the lock's holder
  /// writes.
  OwnOutput,
};

/// The environment variable that maps a drive to a host directory is this
/// prefix and the drive's letter: KESTREL_DRIVE_D for drive D.
inline constexpr std::string_view kDriveVariablePrefix = "KESTREL_DRIVE_";
/// The name of the variable that maps drive `letter` (A to Z).
std::string driveVariable(char letter);

/// Maps a DOS name to a host path. Drive letters name directories through
/// KESTREL_DRIVE_<letter>; drive C defaults to the working directory; names
/// without a drive are relative to the current directory. Each component is
/// looked up case-insensitively; ".." never climbs above a drive's root.
/// Each directory on the way is resolved once per run. A name with no
/// exact match is looked for in its other letter cases by a listing of the
/// directory, made once per run and again only to make sure that a name is
/// missing (see CaseSearch), or, in a directory so large that listing it
/// costs more, by looking up each of its letter cases, once per run and
/// name under the same rule. Links are followed only where lstat shows one.
ResolvedName resolveDosName(Host& host, std::string_view name,
                            CaseSearch search = CaseSearch::Fresh);

/// True when the host path `path` is `root` or lies below it (both
/// absolute, without "." or "..").
bool pathWithin(const std::string& path, const std::string& root);

/// The run's listing of a host directory, made now when the run has none;
/// nullptr when the directory cannot be listed.
const DirectoryListing* listedDirectory(Host& host, const std::string& hostDir);

/// The letter (A-Z) of the current drive: the mapped drive whose directory
/// holds the working directory (the deepest one), or C.
char currentDrive(Host& host);

/// The working directory as seen from the current drive, without drive and
/// leading backslash ("" at the root), in DOS form ("WC\NODE1").
std::string currentDosDirectory(Host& host);

/// DOS-style wildcard match (* and ?), letters compared case-insensitively.
bool wildcardMatch(std::string_view pattern, std::string_view name);

/// `dosName` with its extension, or with none, replaced by `extension`
/// (C:\WC\KESTREL.SAV and "IBB" give C:\WC\KESTREL.IBB).
std::string withDosExtension(std::string_view dosName, std::string_view extension);

/// True when the text holds * or ?.
bool hasWildcards(std::string_view text);

}  // namespace kestrel
