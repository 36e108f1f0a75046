#include <random>

#include "host/host.h"

namespace kestrel {

std::uint64_t Host::secretBits() {
  // The system's own source of randomness (getrandom on Linux).
  std::random_device source;
  return (static_cast<std::uint64_t>(source()) << 32) ^ source();
}

}  // namespace kestrel
