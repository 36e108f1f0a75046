// Numbers in texts: reading the number a text begins with, and writing one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// The number a text begins with: leading blanks skipped, an optional sign,
/// digits, an optional point and fraction. Reading stops at the first
/// character that cannot continue the number; no number reads as 0.
struct NumericValue {
  bool negative = false;
  std::string digits;    ///< whole part without leading zeros ("" for 0)
  std::string fraction;  ///< digits after the point
};

NumericValue numericValue(std::string_view text);

/// The value rounded to the nearest whole number, a half going to the even
/// neighbour; nothing when it lies beyond the 64-bit range.
std::optional<std::int64_t> roundedValue(const NumericValue& value);

/// The value with its fraction dropped; nothing beyond the 64-bit range.
std::optional<std::int64_t> truncatedValue(const NumericValue& value);

/// A number as the program writes it: a blank (or "-") and the digits.
std::string numberText(std::int64_t value);

}  // namespace kestrel
