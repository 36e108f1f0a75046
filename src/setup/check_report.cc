#include "setup/check_report.h"

#include "host/cp437.h"

namespace kestrel {

namespace {

struct VerdictLook {
  const char* tag;
  const char* sgr;
};

VerdictLook lookOf(Verdict v) {
  switch (v) {
    case Verdict::Ok:
      return {"ok", "\x1b[32m"};
    case Verdict::Note:
      return {"note", ""};
    case Verdict::Warn:
      return {"warn", "\x1b[1;33m"};
    case Verdict::Fail:
      return {"FAIL", "\x1b[1;31m"};
  }
  return {"?", ""};
}

constexpr const char* kReset = "\x1b[0m";

}  // namespace

void CheckReport::section(std::string_view title) {
  lines_.push_back({Line::Title, Verdict::Note, std::string(title)});
}

void CheckReport::add(Verdict verdict, std::string_view text) {
  lines_.push_back({Line::Finding, verdict, std::string(text)});
  if (verdict == Verdict::Fail) ++failures_;
}

void CheckReport::addPassedFailure(std::string_view text) {
  add(Verdict::Fail, text);
  ++passed_;
}

void CheckReport::more(std::string_view text) {
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines_.push_back({Line::More, Verdict::Note, std::string(text.substr(0, end))});
    text.remove_prefix(end + 1);
  }
  lines_.push_back({Line::More, Verdict::Note, std::string(text)});
}

std::string CheckReport::text(bool colour) const {
  std::string out;
  for (const Line& line : lines_) {
    switch (line.kind) {
      case Line::Title:
        if (!out.empty()) out += "\n";
        out += colour ? "\x1b[1m" + line.text + kReset : line.text;
        break;
      case Line::Finding: {
        const VerdictLook look = lookOf(line.verdict);
        std::string tag = look.tag;
        tag.resize(4, ' ');
        out += "  ";
        out += colour && *look.sgr ? look.sgr + tag + kReset : tag;
        out += "  " + line.text;
        break;
      }
      case Line::More:
        out += "        " + line.text;
        break;
    }
    out += "\n";
  }
  return out;
}

std::string boardText(std::string_view cp437) {
  return cp437ToUtf8(cp437);
}

std::string hostText(std::string_view text) {
  // Valid UTF-8 passes but for the C1 controls (U+0080 to U+009F); every
  // other byte that is not part of a valid sequence (a raw 0x9B is CSI on an
  // 8-bit terminal) is shown as "?", as the C0 controls and DEL are.
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += b < 32 || b == 127 ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    bool valid = length > 0 && i + length <= text.size();
    unsigned code = valid ? b & (0x7F >> length) : 0;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms and surrogates are no valid UTF-8; a C1 control is,
    // but acts on the terminal: "?" for the whole character.
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    valid =
        valid && code >= least[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (valid && !(code >= 0x80 && code <= 0x9F))
      out.append(text.substr(i, length));
    else
      out += '?';
    i += valid ? length : 1;
  }
  return out;
}

}  // namespace kestrel
