// Forgetting a caller: every call of one name taken out of the stored
// calls, the save file's history and the call log, every other call kept
// byte for byte.
//
// A name is the caller's as the board stores it, with the letters A to Z
// and a to z folded together as the board folds names (bytes from 128 up,
// the accented letters of code page 437, stay as they are) and trailing
// blanks ignored. The name asked for may be UTF-8 (typed on a terminal) or
// code page 437 bytes (from a DOS program); both forms match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "callers/callers.h"

namespace kestrel {

class Host;
class ReplacedFile;

/// Whether `stored`, a name of the save file (code page 437), is `asked`.
bool isNameInHistory(std::string_view stored, std::string_view asked);

/// Whether `stored`, a name of the call log (UTF-8), is `asked`.
bool isNameInCallLog(std::string_view stored, std::string_view asked);

/// A name folded as the board folds names, as code page 437 bytes, from
/// either encoding: what two names are compared by.
std::string foldedName(std::string_view name);

/// Whether `text` holds `asked` anywhere, letters folded, as code page 437
/// bytes, as UTF-8 or as a JSON string's escaped text: for a line that
/// holds no call a reader can make out (torn, edited by hand).
bool mentionsName(std::string_view text, std::string_view asked);

/// Takes the calls of `asked` out of `history` (slots from 0, newest
/// first), the others moving up in their order. A line that holds no call
/// in KESTREL's layout goes when it mentions the name. Returns how many
/// went.
int forgetInHistory(CallerHistory& history, std::string_view asked);

/// What a pass over the call log found.
struct CallLogForgetting {
  int removed = 0;        ///< lines taken out
  std::int64_t kept = 0;  ///< bytes of the lines kept
};

/// Reads the call log at `dosName` a piece at a time and writes every line
/// but the calls of `asked` (and lines that hold no call and mention the
/// name) to `out`, byte for byte; with no `out`, only counts. A log that
/// does not exist has nothing to take out. Read failures raise RunFailure.
CallLogForgetting forgetInCallLog(Host& host, std::string_view dosName, std::string_view asked,
                                  ReplacedFile* out);

}  // namespace kestrel
