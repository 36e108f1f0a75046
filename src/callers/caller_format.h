// The display forms of a call's fields and its history line.
#pragma once

#include <array>

namespace kestrel {

/// Fills the days-per-month table (February is set per converted year).
void loadMonthLengths(std::array<int, 12>& monthLengths);

}  // namespace kestrel
