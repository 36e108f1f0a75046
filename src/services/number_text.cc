/*
 * Reads a number from the start of a text into sign and digit strings, and turns these into
 * integers only on request. Keeping digits as text lets numbers of any length be read without
 * overflow; the conversions then refuse those too long.
 */
#include "services/number_text.h"

namespace kestrel {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The whole part as a magnitude, or nothing beyond 18 digits.
std::optional<std::int64_t> magnitude(const std::string& digits) {
  // Any 18-digit number fits in 64 bits, so neither the loop nor a later round-up can overflow.
  if (digits.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

NumericValue numericValue(std::string_view text) {
  NumericValue v;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    v.negative = text[i] == '-';
    ++i;
  }
  while (i < text.size() && isDigit(text[i])) {
    // Only leading zeros are dropped: "007" gives "7", "100" stays whole.
    if (!(v.digits.empty() && text[i] == '0')) v.digits += text[i];
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) v.fraction += text[i++];
  }
  return v;
}

std::optional<std::int64_t> truncatedValue(const NumericValue& value) {
  auto m = magnitude(value.digits);
  if (!m) return std::nullopt;
  return value.negative ? -*m : *m;
}

std::optional<std::int64_t> roundedValue(const NumericValue& value) {
  auto m = magnitude(value.digits);
  if (!m) return std::nullopt;
  std::int64_t whole = *m;
  if (!value.fraction.empty()) {
    const char first = value.fraction[0];
    const bool restNonZero = value.fraction.find_first_not_of('0', 1) != std::string::npos;
    // 2.5 stays 2, 3.5 becomes 4 and 2.51 becomes 3. The sign is applied afterwards, so -2.5 gives
    // -2.
    const bool up = first > '5' || (first == '5' && (restNonZero || whole % 2 == 1));
    if (up) ++whole;
  }
  return value.negative ? -whole : whole;
}

std::string numberText(std::int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace kestrel
