// Small DOS-style services with result codes. None of them raises a
// run-time failure: the directory and file services report through eCode
// (0 success, 256 + the DOS error otherwise) and their callers retry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// The operating-system version as major * 100 + minor: always 500 here,
/// since file sharing is always available on the host.
void DosVersion(int& version);

/// How many directory entries match `name` (wildcards allowed). Entries of
/// every kind count; a name that matches nothing, or whose directory does
/// not exist, gives 0.
void CountMatches(Host& host, std::string_view name, int& count);

/// With function 1: writes the current directory of the current drive
/// (without drive and leading backslash, NUL-ended) into `buffer` unless it
/// is empty, and sets `drive` to the current drive (1 for A).
void CurrentDirectory(Host& host, int function, int& drive, std::string& buffer, int& eCode);

/// Looks for `name` in the current directory, then along the DOS-style
/// PATH. On success `buffer` starts with the directory text as written in
/// PATH and a NUL (only a NUL when found in the current directory).
void SearchPath(Host& host, std::string_view name, int attribute, std::string& buffer, int& eCode);

/// Opens an existing file read-only (mode 0; `access` 40h or 0, both plain
/// read-only opens on the host) and sets `handle`; with an empty name,
/// closes `handle` instead.
void OpenHandle(Host& host, int mode, std::string_view name, int access, int attribute, int& handle,
                int& eCode);

/// With function 0: reads `count` bytes at `position` (0: the current
/// position) into `buffer`; on success `count` becomes the number read.
void ReadAt(Host& host, int handle, int function, std::int32_t position, std::uint8_t* buffer,
            int& count, int& eCode);

/// Closes a handle; `result` is 0 or the DOS error number.
void CloseHandle(Host& host, int handle, int& result);

/// With mode 1: finds the first entry matching `name` (attribute 0: ordinary
/// files only) and writes its time of last change into positions 1-2, 4-5
/// and 7-8 of `timeText` (hh, mm, ss; seconds even).
void FindEntry(Host& host, int attribute, std::string& timeText, std::string_view name, int mode,
               int& eCode);

/// Replaces every occurrence of the first character of `find` in `text` by
/// the first character of `replacement` (NUL when it is empty).
void ReplaceChar(std::string& text, std::string_view find, std::string_view replacement);

/// Capitalises words: a word begins at the start and after every blank or
/// apostrophe; its first letter goes upper case, later letters lower case.
void ProperCase(std::string& text);

/// Display adapters found, as the flags of a PC's video detection. The PC
/// probes (equipment list, video BIOS, video memory, status ports) have no
/// host equivalent; the host answers from the terminal's description: no
/// adapter (monochrome) when NO_COLOR is set or TERM is unset or "dumb",
/// otherwise a VGA driving a colour display.
void DetectVideo(Host& host, int& adapterFlags);

}  // namespace kestrel
