#include "outputs/colour_codes.h"

namespace kestrel {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int colourCodeAt(std::string_view text) {
  if (text.size() < kColourCodeLength || text[0] != kColourCodeMark || text[3] != kColourCodeMark)
    return -1;
  const int bg = hexDigit(text[1]), fg = hexDigit(text[2]);
  return bg < 0 || fg < 0 ? -1 : bg * 16 + fg;
}

}  // namespace kestrel
