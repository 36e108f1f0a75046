// The last callers as a text bulletin: the box with the board's name, the
// title, the column header, one line per call and "<EOF>".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/last_callers.h"
#include "outputs/output_spec.h"

namespace kestrel {

/// Caller lines in one form (colour codes or not, the node column or not),
/// one after another, and where each one ends: the bulletins of one form
/// share them, each taking as many as it shows.
struct CallerLines {
  std::string text;
  std::vector<std::size_t> ends;

  CallerLines(const OutputSpec& form, std::span<const std::string_view> lines);
  /// The first `count` lines, or every line when there are fewer.
  std::string_view first(int count) const;
};

/// The bulletin around `callerLines` (already in the form of `settings`).
std::string lastCallersText(const OutputSpec& settings, std::string_view bbsName,
                            std::string_view callerLines);

/// The bulletin of a list.
std::string lastCallersText(const OutputSpec& settings, std::string_view bbsName,
                            const LastCallers& list);

}  // namespace kestrel
