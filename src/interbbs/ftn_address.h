// Network addresses of the echomail network: zone:net/node[.point].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

/// One system's address on the network.
struct FtnAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

/// "zone:net/node" or "zone:net/node.point", blanks at the ends allowed and
/// an "@domain" after it ignored; nothing for anything else, a zone or net
/// of 0 or a number beyond 65535 included.
std::optional<FtnAddress> parseFtnAddress(std::string_view text);

/// "zone:net/node", with ".point" when the point is not 0.
std::string ftnAddressText(const FtnAddress& address);

}  // namespace kestrel
