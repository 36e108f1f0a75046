#include "callers/forgotten_names.h"

#include <algorithm>
#include <charconv>

#include "callers/forget_calls.h"
#include "host/dos_names.h"
#include "host/files.h"
#include "host/host.h"

namespace kestrel {

namespace {

constexpr std::string_view kMark = "KESTREL FORGOTTEN CALLERS 1";
/// A memory of a few thousand names is a few dozen kilobytes.
constexpr std::size_t kLongestMemory = 1024 * 1024;

std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

void sipRound(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

std::string hex16(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

std::optional<std::uint64_t> parsedHex16(std::string_view text) {
  if (text.size() != 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string forgottenNamesName(std::string_view saveFilePath) {
  return withDosExtension(saveFilePath, "FGT");
}

std::uint64_t sipHash24(const std::array<std::uint64_t, 2>& key, std::string_view bytes) {
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ key[0];
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ key[1];
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ key[0];
  std::uint64_t v3 = 0x7465646279746573ULL ^ key[1];
  const std::size_t whole = bytes.size() / 8 * 8;
  auto word = [&](std::size_t at, std::size_t count) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < count; ++i)
      m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return m;
  };
  auto absorb = [&](std::uint64_t m) {
    v3 ^= m;
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    v0 ^= m;
  };
  for (std::size_t at = 0; at < whole; at += 8) absorb(word(at, 8));
  absorb(word(whole, bytes.size() - whole) | (static_cast<std::uint64_t>(bytes.size()) << 56));
  v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) sipRound(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::optional<std::uint64_t> forgottenHash(const ForgottenNames& memory, std::string_view name) {
  const std::string folded = foldedName(name);
  if (folded.empty()) return std::nullopt;
  return sipHash24(memory.salt, folded);
}

bool isForgotten(const ForgottenNames& memory, std::string_view name) {
  const std::optional<std::uint64_t> hash = forgottenHash(memory, name);
  return hash && std::ranges::find(memory.hashes, *hash) != memory.hashes.end();
}

bool rememberForgotten(ForgottenNames& memory, std::string_view name) {
  const std::optional<std::uint64_t> hash = forgottenHash(memory, name);
  if (!hash || isForgotten(memory, name)) return false;
  memory.hashes.push_back(*hash);
  return true;
}

std::string forgottenText(const ForgottenNames& memory) {
  std::string out(kMark);
  out += "\r\nKEY\t" + hex16(memory.salt[0]) + hex16(memory.salt[1]) + "\r\n";
  for (std::uint64_t hash : memory.hashes) out += "NAME\t" + hex16(hash) + "\r\n";
  out += "END\t" + std::to_string(memory.hashes.size()) + "\r\n";
  return out;
}

std::optional<ForgottenNames> parsedForgotten(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find("\r\n");
    // Every line ends with CR LF: a file without one at its end is cut short.
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  if (lines.size() < 3 || lines.front() != kMark || !lines[1].starts_with("KEY\t") ||
      lines[1].size() != 4 + 32)
    return std::nullopt;
  ForgottenNames memory;
  const auto k0 = parsedHex16(lines[1].substr(4, 16));
  const auto k1 = parsedHex16(lines[1].substr(20, 16));
  if (!k0 || !k1) return std::nullopt;
  memory.salt = {*k0, *k1};
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::optional<std::uint64_t> hash =
        lines[i].starts_with("NAME\t") ? parsedHex16(lines[i].substr(5)) : std::nullopt;
    if (!hash) return std::nullopt;
    memory.hashes.push_back(*hash);
  }
  if (lines.back() != "END\t" + std::to_string(memory.hashes.size())) return std::nullopt;
  return memory;
}

ForgottenFile loadForgotten(Host& host, std::string_view dosName) {
  ForgottenFile file;
  if (matchEntries(host, dosName).entries.empty()) return file;
  file.exists = true;
  std::string text;
  InputFile input(host, dosName);
  char buffer[8192];
  for (std::size_t n; (n = input.read(buffer, sizeof buffer)) > 0;) {
    text.append(buffer, n);
    if (text.size() > kLongestMemory) return file;
  }
  file.memory = parsedForgotten(text);
  return file;
}

ForgottenNames newForgotten(Host& host) {
  ForgottenNames memory;
  memory.salt = {host.secretBits(), host.secretBits()};
  return memory;
}

}  // namespace kestrel
