#include "setup/show_bulletin.h"

#include <cerrno>

#include "bulletin/colour_codes.h"
#include "host/cp437.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/files.h"
#include "host/standard_output.h"
#include "host/terminal_painter.h"
#include "services/dos_services.h"
#include "setup/check_report.h"

namespace kestrel {

namespace {

constexpr char kEndOfFile = 26;
constexpr char kFormFeed = 12;

std::string clearedScreen(ShowStyle style) {
  return style == ShowStyle::Plain ? std::string(1, kFormFeed) : "\x1b[2J\x1b[H";
}

bool looksLikeDosName(std::string_view name) {
  return name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/') &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

ShowStyle styleForStandardOutput(Host& host) {
  if (!standardOutputIsTerminal()) return ShowStyle::Plain;
  return DetectVideo(host) == 0 ? ShowStyle::Monochrome : ShowStyle::Colour;
}

std::string renderBulletin(std::string_view bytes, ShowStyle style) {
  const std::string lineEnd = style == ShowStyle::Plain ? "\n" : "\r\n";
  std::string out;
  out.reserve(bytes.size() * 2);
  bool coloured = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string_view rest = bytes.substr(i);
    const char c = bytes[i];
    if (c == kEndOfFile) break;
    if (c == kColourCodeMark && rest.starts_with(kClearScreenCode)) {
      out += clearedScreen(style);
      i += kClearScreenCode.size() - 1;
    } else if (const int code = c == kColourCodeMark ? colourCodeAt(rest) : -1; code >= 0) {
      if (style == ShowStyle::Colour) {
        out += sgrFor(code & 15, code >= 128, (code >> 4) & 7);
        coloured = true;
      }
      i += kColourCodeLength - 1;
    } else if (c == kFormFeed) {
      out += clearedScreen(style);
    } else if (c == '\r' && rest.substr(0, 2) == "\r\n") {
      out += lineEnd;
      ++i;
    } else if (c == '\n') {
      out += lineEnd;
    } else {
      out += cp437Glyph(static_cast<std::uint8_t>(c));
    }
  }
  if (coloured) out += "\x1b[0m";
  return out;
}

int showBulletin(Host& host, std::string_view name) {
  std::string hostPath(name);
  int err = 0;
  if (looksLikeDosName(name)) {
    const ResolvedName r = resolveDosName(host, name);
    err = r.err;
    hostPath = r.hostPath;
  }
  std::string content;
  if (err == 0) err = readRegularFile(host, hostPath, &content);
  if (err != 0) {
    // The run's opener refuses anything but a regular file as a directory.
    const bool other = err == EISDIR && !pathStatus(host, hostPath).isDirectory;
    const std::string why =
        other ? "not a regular file (a FIFO, a device or a socket)" : errnoText(err);
    writeStandardError("kestrel: cannot show " + hostText(name) + ": " + why + "\n");
    return 1;
  }
  writeStandardOutput(renderBulletin(content, styleForStandardOutput(host)));
  return 0;
}

}  // namespace kestrel
