#include "outputs/bulletin_frame.h"

#include <algorithm>

#include "outputs/colour_codes.h"

namespace kestrel {

namespace {

// The box's frame characters (code page 437).
constexpr char kBoxTopLeft = static_cast<char>(201);
constexpr char kBoxTopRight = static_cast<char>(187);
constexpr char kBoxBottomLeft = static_cast<char>(200);
constexpr char kBoxBottomRight = static_cast<char>(188);
constexpr char kBoxSide = static_cast<char>(186);
constexpr char kBoxRule = static_cast<char>(205);

}  // namespace

void appendBulletinHead(std::string& out, const OutputSpec& settings, std::string_view bbsName) {
  const std::string_view none;
  auto code = [&](const ColourCode& c) { return settings.color ? c.view() : none; };

  if (settings.clearScreen) out.append(settings.color ? kClearScreenCode : "\f");
  out.append(kLineEnd);

  const std::size_t width = bbsName.size() + 2;
  const std::size_t indent = boxIndent(bbsName);
  // Each line of the box: grey, the blanks before it, white on blue, its
  // characters, grey again.
  auto open = [&](char left) {
    out.append(code(kCodeGrey)).append(indent, ' ').append(code(kCodeWhiteOnBlue));
    out.push_back(left);
  };
  auto close = [&](char right) {
    out.push_back(right);
    out.append(code(kCodeGrey)).append(kLineEnd);
  };
  open(kBoxTopLeft);
  out.append(width, kBoxRule);
  close(kBoxTopRight);
  open(kBoxSide);
  out.append(1, ' ').append(bbsName).append(1, ' ');
  close(kBoxSide);
  open(kBoxBottomLeft);
  out.append(width, kBoxRule);
  close(kBoxBottomRight);
}

std::string bulletinHead(const OutputSpec& settings, std::string_view bbsName) {
  std::string out;
  appendBulletinHead(out, settings, bbsName);
  return out;
}

std::size_t boxIndent(std::string_view bbsName) {
  const int width = static_cast<int>(bbsName.size()) + 2;
  return static_cast<std::size_t>(std::max(0, (80 - width) / 2));
}

}  // namespace kestrel
