// Name-based UUIDs (version 5, SHA-1): the same name always gives the same
// UUID, so an identifier made of a name stays the same from run to run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

/// The SHA-1 digest of `bytes` (FIPS 180-4).
std::array<std::uint8_t, 20> sha1(std::string_view bytes);

/// "urn:uuid:" and the version 5 UUID of `name` in KESTREL's own namespace.
std::string nameUuidUrn(std::string_view name);

}  // namespace kestrel
