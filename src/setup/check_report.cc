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

void CheckReport::more(std::string_view text) {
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
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += '?';  // a C1 control (CSI and the like) written in UTF-8
      ++i;
    } else {
      out += b < 32 || b == 127 ? '?' : static_cast<char>(b);
    }
  }
  return out;
}

}  // namespace kestrel
