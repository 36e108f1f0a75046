// What a DOS name of the board leads to, told for the sysop: where it was
// looked for, why it leads nowhere, and the drive mapping that would find it.
#pragma once

#include <string>
#include <string_view>

#include "host/dos_names.h"

namespace kestrel {

class Host;

/// The DOS name of a host path, through the drive whose directory holds it
/// most closely; "" when no drive does.
std::string dosNameOf(Host& host, const std::string& hostPath);

/// Why a DOS name leads nowhere (`r` is its resolution): the nearest
/// directory on the way that is missing (with the mapping that would find
/// it) or is a file, or a drive that is not mapped; one line or more.
std::string whyUnreachable(Host& host, std::string_view name, const ResolvedName& r);

/// When a DOS name leads nowhere under its drive's directory but would
/// under the directory above it or one below it (a mapping one level off),
/// "KESTREL_DRIVE_x=dir (now dir): name is path"; "" otherwise. With
/// `mustExist` the file itself must be there, otherwise its directory.
std::string mappingFix(Host& host, std::string_view name, bool mustExist);

/// The host path a DOS name was looked for at: where it leads, or where it
/// would lead when a directory on the way is missing.
std::string triedPath(Host& host, std::string_view name);

/// Why the run's opener refuses a name a run reads, or "": a FIFO, a
/// device or a socket in a file's place.
std::string refusedEntry(Host& host, std::string_view dosName);

}  // namespace kestrel
