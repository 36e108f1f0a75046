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
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = '?';
  }
  return out;
}

}  // namespace kestrel
