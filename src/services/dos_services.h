// Small DOS-style services with result codes. None of them raises a
// run-time failure: the directory and file services report an ECode (0
// success, 256 + the DOS error otherwise) and their callers retry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// How many directory entries match `name` (wildcards allowed). Entries of
/// every kind count; a name that matches nothing, or whose directory does
/// not exist, gives 0.
int CountMatches(Host& host, std::string_view name);

/// True when at least one directory entry matches `name`.
bool EntryExists(Host& host, std::string_view name);

/// The current drive (1 for A) and its current directory, without drive
/// and leading backslash ("" at the root).
struct CurrentDirectoryResult {
  int eCode = 0;
  int drive = 0;
  std::string directory;
};
CurrentDirectoryResult CurrentDirectory(Host& host);

/// Where a search along PATH found a file: the directory text exactly as
/// written in PATH, or "" when it lies in the current directory.
struct SearchPathResult {
  int eCode = 0;
  std::string directory;
};
/// Looks for an ordinary file `name` in the current directory, then in each
/// directory of the DOS-style PATH until an empty entry.
SearchPathResult SearchPath(Host& host, std::string_view name);

/// An open read-only handle.
struct OpenHandleResult {
  int eCode = 0;
  int handle = -1;
};
/// Opens an existing file for reading. Deny-none sharing and compatibility
/// mode are both plain read-only opens on the host.
OpenHandleResult OpenHandle(Host& host, std::string_view name);

/// How many bytes a read brought.
struct ReadAtResult {
  int eCode = 0;
  int count = 0;
};
/// Reads into `buffer` at `position` (0: where the handle stands).
ReadAtResult ReadAt(Host& host, int handle, std::int32_t position, std::span<std::uint8_t> buffer);

/// Closes a handle. Returns 0 or the DOS error number (without the 256).
int CloseHandle(Host& host, int handle);

/// The time of last change of a directory entry, hours 0-23, seconds even.
struct FindEntryResult {
  int eCode = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
/// The first ordinary file (no directory) matching `name`.
FindEntryResult FindEntry(Host& host, std::string_view name);

/// The text with every occurrence of the first character of `find` replaced
/// by the first character of `replacement` (NUL when it is empty). An empty
/// `find` changes nothing.
std::string ReplaceChar(std::string text, std::string_view find, std::string_view replacement);

/// The text with capitalised words: a word begins at the start and after
/// every blank or apostrophe; its first letter goes upper case, later
/// letters lower case.
std::string ProperCase(std::string text);

/// Display adapters found, as the flags of a PC's video detection. The PC
/// probes (equipment list, video BIOS, video memory, status ports) have no
/// host equivalent; the host answers from the terminal's description: no
/// adapter (monochrome) when NO_COLOR is set or TERM is unset or "dumb",
/// otherwise a VGA driving a colour display.
int DetectVideo(Host& host);

}  // namespace kestrel
