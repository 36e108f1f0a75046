#include "interbbs/ftn_address.h"

#include <charconv>

namespace kestrel {

namespace {

/// Reads a decimal number up to the next character that is not a digit.
bool takeNumber(std::string_view& text, std::uint16_t& value) {
  unsigned long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end == text.data() || n > 65535) return false;
  value = static_cast<std::uint16_t>(n);
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool takeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<FtnAddress> parseFtnAddress(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (const auto at = text.find('@'); at != std::string_view::npos) text = text.substr(0, at);
  FtnAddress a;
  if (!takeNumber(text, a.zone) || !takeChar(text, ':') || !takeNumber(text, a.net) ||
      !takeChar(text, '/') || !takeNumber(text, a.node))
    return std::nullopt;
  if (takeChar(text, '.') && !takeNumber(text, a.point)) return std::nullopt;
  if (!text.empty() || a.zone == 0 || a.net == 0) return std::nullopt;
  return a;
}

std::string ftnAddressText(const FtnAddress& a) {
  std::string out =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) out += "." + std::to_string(a.point);
  return out;
}

}  // namespace kestrel
