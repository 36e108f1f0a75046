#include "setup/show_bulletin.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "host/cp437.h"
#include "host/dos_names.h"
#include "host/file_checks.h"
#include "host/files.h"
#include "host/pager_terminal.h"
#include "host/standard_output.h"
#include "host/terminal_painter.h"
#include "outputs/colour_codes.h"
#include "outputs/forms.h"
#include "services/dos_services.h"
#include "setup/board_names.h"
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

// What a file KESTREL writes for something other than the board's callers
// is, by its first bytes; "" for a bulletin (or anything else).
std::string otherOutputKind(std::string_view start, const std::string& hostPath) {
  std::string head(start.substr(0, 64));
  for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  // Of the forms whose first bytes the file has, the one that names the
  // most of them.
  const FormRow* named = nullptr;
  for (const FormRow& row : formRows()) {
    if (!row.firstBytes.empty() && head.starts_with(row.firstBytes) &&
        (!named || row.firstBytes.size() > named->firstBytes.size()))
      named = &row;
  }
  if (named)
    return std::string(named->shownAs) + " (" + std::string(named->switches) +
           "), not a bulletin: " + howToOpen(named->form, hostPath);
  if (head.starts_with("{\"node\":"))
    return "the call log (CALLLOG=), one JSON line per call, not a bulletin: read it with a "
           "JSON tool, such as jq -c . " +
           hostPath;
  return "";
}

}  // namespace

ShowStyle styleForStandardOutput(Host& host) {
  if (!standardOutputIsTerminal()) return ShowStyle::Plain;
  return DetectVideo(host) == 0 ? ShowStyle::Monochrome : ShowStyle::Colour;
}

std::size_t BulletinRenderer::render(std::string_view bytes, bool last, std::string& out) {
  const std::string lineEnd = style_ == ShowStyle::Plain ? "\n" : "\r\n";
  std::size_t i = 0;
  for (; i < bytes.size() && !ended_; ++i) {
    const std::string_view rest = bytes.substr(i);
    const char c = bytes[i];
    // A code or a CR LF may go on in the next piece.
    const bool mayGoOn = (c == kColourCodeMark && rest.size() < kClearScreenCode.size()) ||
                         (c == '\r' && rest.size() < 2);
    if (!last && mayGoOn) break;
    if (c == kEndOfFile) {
      ended_ = true;
    } else if (c == kColourCodeMark && rest.starts_with(kClearScreenCode)) {
      out += clearedScreen(style_);
      i += kClearScreenCode.size() - 1;
    } else if (const int code = c == kColourCodeMark ? colourCodeAt(rest) : -1; code >= 0) {
      if (style_ == ShowStyle::Colour) {
        out += sgrFor(code & 15, code >= 128, (code >> 4) & 7);
        coloured_ = true;
      }
      i += kColourCodeLength - 1;
    } else if (c == kFormFeed) {
      out += clearedScreen(style_);
    } else if (c == '\r' && rest.substr(0, 2) == "\r\n") {
      out += lineEnd;
      ++i;
    } else if (c == '\n') {
      out += lineEnd;
    } else {
      out += cp437Glyph(static_cast<std::uint8_t>(c));
    }
  }
  return ended_ ? bytes.size() : i;
}

std::string BulletinRenderer::feed(std::string_view piece) {
  std::string out;
  if (ended_) return out;
  out.reserve(piece.size() * 2);
  if (carry_.empty()) {
    carry_.assign(piece.substr(render(piece, false, out)));
  } else {
    std::string bytes = carry_ + std::string(piece);
    carry_ = bytes.substr(render(bytes, false, out));
  }
  return out;
}

std::string BulletinRenderer::finish() {
  std::string out;
  render(carry_, true, out);
  carry_.clear();
  if (coloured_) out += "\x1b[0m";
  coloured_ = false;
  return out;
}

std::string renderBulletin(std::string_view bytes, ShowStyle style) {
  BulletinRenderer renderer(style);
  std::string out = renderer.feed(bytes);
  return out + renderer.finish();
}

namespace {

// Sends what the renderer gives to a terminal, a screenful at a time: at
// the foot of each it waits at "More?" for a key. It counts the rows the
// text takes (a long line wraps), and a cleared screen starts a new page.
class Pager {
 public:
  explicit Pager(TerminalSize size) : size_(size) {}

  /// False once the sysop has stopped it (q, or the end of the input).
  bool put(std::string_view bytes) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        i = skipEscape(bytes, i);
        continue;
      }
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        column_ = 0;
        if (++row_ >= size_.rows - 1) {
          writeStandardOutput(bytes.substr(from, i + 1 - from));
          from = i + 1;
          if (!more()) return false;
        }
      } else if ((c & 0xC0) != 0x80) {  // a character, not the rest of one
        if (column_ == size_.columns) {
          column_ = 0;
          if (++row_ >= size_.rows - 1) {
            writeStandardOutput(bytes.substr(from, i - from));
            from = i;
            if (!more()) return false;
          }
        }
        ++column_;
      }
    }
    writeStandardOutput(bytes.substr(from));
    return true;
  }

 private:
  // Past an escape sequence at `at`; the clear screen starts a new page.
  std::size_t skipEscape(std::string_view bytes, std::size_t at) {
    std::size_t end = at + 1;
    if (end < bytes.size() && bytes[end] == '[') {
      ++end;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    }
    if (bytes.substr(at, end + 1 - at) == "\x1b[2J") {
      row_ = 0;
      column_ = 0;
    }
    return end;
  }

  bool more() {
    writeStandardOutput(kMorePrompt);
    const std::optional<char> key = waitForKey();
    writeStandardOutput("\r\x1b[K");  // the prompt is gone, the next page goes on below
    row_ = 0;
    column_ = 0;
    return key && *key != 'q' && *key != 'Q';
  }

  TerminalSize size_;
  int row_ = 0;
  int column_ = 0;
};

}  // namespace

int showBulletin(Host& host, std::string_view name) {
  std::string hostPath(name);
  int err = 0;
  if (looksLikeDosName(name)) {
    const ResolvedName r = resolveDosName(host, name);
    err = r.err;
    hostPath = r.hostPath;
  }
  auto refuse = [&](int why) {
    // The run's opener refuses anything but a regular file as a directory.
    const bool other = why == EISDIR && !pathStatus(host, hostPath).isDirectory;
    // A DOS name says where the drive mapping led it, and the mapping that
    // finds it when the mapping is one level off, as --check says.
    std::string where, fix;
    if (looksLikeDosName(name)) {
      where = " (" + hostText(triedPath(host, name)) + ")";
      fix = mappingFix(host, name, true);
    }
    writeStandardError(
        "kestrel: cannot show " + hostText(name) + where + ": " +
        (other ? "not a regular file (a FIFO, a device or a socket)" : errnoText(why)) + "\n" +
        (fix.empty() ? std::string() : "kestrel: fix: " + hostText(fix) + "\n"));
    return 1;
  };
  if (err != 0) return refuse(err);
  LookedAtFile file(host, hostPath);
  if (file.error()) return refuse(file.error());

  const ShowStyle style = styleForStandardOutput(host);
  BulletinRenderer renderer(style);
  std::optional<Pager> pager;
  if (style != ShowStyle::Plain)
    if (const auto size = pagingTerminal()) pager.emplace(*size);
  auto send = [&](std::string_view bytes) {
    if (!pager) {
      writeStandardOutput(bytes);
      return true;
    }
    return pager->put(bytes);
  };
  // As far as the file's size when it was opened: a file that keeps growing
  // is not followed.
  std::int64_t left = file.size();
  bool stopped = false;
  std::string_view piece = left > 0 ? file.next() : std::string_view();
  if (const std::string kind = otherOutputKind(piece, hostText(hostPath)); !kind.empty()) {
    writeStandardOutput(hostText(name) + ": " + kind + "\n");
    return 0;
  }
  for (bool first = true;
       left > 0 && !renderer.ended() && (first || !(piece = file.next()).empty()); first = false) {
    piece = piece.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(left, piece.size())));
    left -= static_cast<std::int64_t>(piece.size());
    if (!send(renderer.feed(piece))) {
      stopped = true;
      break;
    }
  }
  const std::string end = renderer.finish();
  writeStandardOutput(stopped ? (style == ShowStyle::Colour ? "\x1b[0m" : "") : end);
  if (file.error()) return refuse(file.error());
  return 0;
}

}  // namespace kestrel
