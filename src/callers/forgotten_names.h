// The board's memory of forgotten callers: what lets it keep a forgotten
// name out of its InterBBS posts and out of the posts it reads, without
// keeping the name itself. Per name the file holds a keyed hash of the name
// folded as the board folds names, under a key drawn at random for the
// board and kept in the same file, beside the save file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class Host;

/// The memory's contents.
struct ForgottenNames {
  std::array<std::uint64_t, 2> salt{};  ///< the board's key, drawn once
  std::vector<std::uint64_t> hashes;    ///< one per forgotten name, in order forgotten
};

/// The memory's DOS name: the save file's, with the extension FGT
/// (C:\WC\KESTREL.SAV keeps it in C:\WC\KESTREL.FGT).
std::string forgottenNamesName(std::string_view saveFilePath);

/// SipHash-2-4 of `bytes` under the 128-bit `key`.
std::uint64_t sipHash24(const std::array<std::uint64_t, 2>& key, std::string_view bytes);

/// The hash a name is remembered by: of its folded code page 437 form, so
/// every letter case and either encoding of the name gives the same one.
/// A name that folds to nothing has none.
std::optional<std::uint64_t> forgottenHash(const ForgottenNames& memory, std::string_view name);

bool isForgotten(const ForgottenNames& memory, std::string_view name);

/// Remembers `name`; a name remembered already, or one that folds to
/// nothing, changes nothing. Returns whether it was added.
bool rememberForgotten(ForgottenNames& memory, std::string_view name);

/// The file's text: a first line naming it, the key, each hash, and a last
/// line with their count, every line ended by CR LF.
std::string forgottenText(const ForgottenNames& memory);

/// The memory read back; nothing for text that is not a whole memory
/// (another program's file, one cut short, a line changed).
std::optional<ForgottenNames> parsedForgotten(std::string_view text);

/// What the file on the board holds.
struct ForgottenFile {
  bool exists = false;
  /// The memory, or nothing when the file is not a whole memory of
  /// KESTREL's: such a file is never written over and is no answer.
  std::optional<ForgottenNames> memory;
};

/// Reads the memory at `dosName`. Read failures other than a missing file
/// raise RunFailure.
ForgottenFile loadForgotten(Host& host, std::string_view dosName);

/// A new memory with a fresh key from the host's random source.
ForgottenNames newForgotten(Host& host);

}  // namespace kestrel
