#include "watch/requests.h"

#include <cctype>

namespace kestrel {

namespace {

bool equalsFolded(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != upper[i]) return false;
  return true;
}

bool plainCharacter(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' ||
         c == '@' || c == '%' || c == '/' || c == '=';
}

}  // namespace

RequestName readRequestName(std::string_view name) {
  RequestName request;
  if (name.size() < 9 || !equalsFolded(name.substr(0, 4), "NODE") ||
      !equalsFolded(name.substr(name.size() - 4), ".REQ"))
    return request;
  const std::string_view number = name.substr(4, name.size() - 8);
  for (const char c : number)
    if (!std::isdigit(static_cast<unsigned char>(c))) return request;
  request.kind = RequestName::Kind::NoNode;
  if (number[0] == '0' || number.size() > 3) return request;
  int node = 0;
  for (const char c : number) node = node * 10 + (c - '0');
  if (node > 255) return request;
  request.kind = RequestName::Kind::Request;
  request.node = node;
  return request;
}

std::string shownName(std::string_view name) {
  bool plain = !name.empty();
  for (const char c : name) plain = plain && plainCharacter(static_cast<unsigned char>(c));
  if (plain) return std::string(name);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "$'";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != '\'' && c != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    }
  }
  shown += '\'';
  return shown;
}

}  // namespace kestrel
