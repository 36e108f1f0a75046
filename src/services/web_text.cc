#include "services/web_text.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace kestrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of a UTF-8 text at `at`, which moves past it. A byte
// that starts no valid sequence (overlong forms and surrogates included)
// is one U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  int length = 0;
  char32_t cp = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, least = 0x10000;
  }
  if (length == 0 || at + length > text.size()) {
    ++at;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return cp;
}

bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// The ASCII bytes a text keeps as they are: the printable ones but those
// `escaped` names. Every other byte goes through the code points.
constexpr std::array<bool, 256> plainAscii(std::string_view escaped) {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (char c : escaped) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}

constexpr std::array<bool, 256> kHtmlPlain = plainAscii("&<>\"'");
constexpr std::array<bool, 256> kJsonPlain = plainAscii("\"\\");

// The length of the run of plain bytes at `at`.
std::size_t plainRun(std::string_view text, std::size_t at, const std::array<bool, 256>& plain) {
  std::size_t end = at;
  while (end < text.size() && plain[static_cast<unsigned char>(text[end])]) ++end;
  return end - at;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) appendUtf8(out, nextCodePoint(text, at));
  return out;
}

std::string htmlEscaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  appendHtmlEscaped(out, utf8);
  return out;
}

void appendHtmlEscaped(std::string& out, std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    if (const std::size_t run = plainRun(utf8, at, kHtmlPlain)) {
      out.append(utf8, at, run);
      at += run;
      continue;
    }
    const char32_t cp = nextCodePoint(utf8, at);
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        appendUtf8(out, isControl(cp) ? kReplacement : cp);
    }
  }
}

std::string jsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  appendJsonString(out, utf8);
  return out;
}

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (std::size_t at = 0; at < utf8.size();) {
    if (const std::size_t run = plainRun(utf8, at, kJsonPlain)) {
      out.append(utf8, at, run);
      at += run;
      continue;
    }
    const char32_t cp = nextCodePoint(utf8, at);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (isControl(cp)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
      out += buf;
    } else {
      appendUtf8(out, cp);
    }
  }
  out += '"';
}

}  // namespace kestrel
