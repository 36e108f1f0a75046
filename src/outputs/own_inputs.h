// No output is written over a file the run reads or holds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/config.h"
#include "host/same_file.h"

namespace kestrel {

class Host;
struct ResolvedName;

/// A file the run reads or holds while it writes its outputs.
struct RunInput {
  std::string_view what;  ///< "NODEINFO.DAT", "the save file", ...
  std::string dosName;
  /// Where the name leads, worked out at its first comparison: the
  /// comparisons with every output share it.
  mutable std::optional<std::optional<HostFileKey>> key = std::nullopt;
};

/// The file that output entry `index` (a WRITE= entry, 1 or more) names;
/// nothing for an empty entry or one whose settings cannot be read.
std::optional<std::string> outputFileName(const Config& config, int index);

/// The input that output entry `index` (a WRITE= entry, 1 or more) would
/// be written over, or nullptr: the same file after the drive mapping,
/// letter case, ".." and links. An entry whose settings cannot be read
/// names no file and hits none.
const RunInput* inputUnderOutput(Host& host, const Config& config, int index,
                                 std::span<const RunInput> inputs);
/// The input that the output resolved as `output` would be written over,
/// or nullptr.
const RunInput* inputUnder(Host& host, const ResolvedName& output,
                           std::span<const RunInput> inputs);

}  // namespace kestrel
