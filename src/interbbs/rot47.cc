#include "interbbs/rot47.h"

namespace kestrel {

std::string rot47(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 33 && b <= 126) c = static_cast<char>(33 + (b - 33 + 47) % 94);
  }
  return out;
}

}  // namespace kestrel
