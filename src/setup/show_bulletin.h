// kestrel --show FILE: a bulletin as the board's callers see it.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

class Host;

/// How the bulletin reaches the sysop.
enum class ShowStyle {
  Colour,      ///< a colour terminal: @XX@ codes become SGR colours
  Monochrome,  ///< a monochrome terminal: the codes are dropped
  Plain,       ///< not a terminal: plain UTF-8 text
};

/// Plain when standard output is not a terminal; otherwise monochrome or
/// colour by the board's display rule (NO_COLOR non-empty, or TERM unset or
/// "dumb", is monochrome).
ShowStyle styleForStandardOutput(Host& host);

/// The bytes to send for a bulletin's bytes.
///
/// - "@XX@" with two hexadecimal digits (either letter case) is a colour
///   code: background digit, then foreground digit, PC palette. A background
///   digit of 8 to F sets blinking over background 0 to 7, as the PC's
///   attribute byte does with blinking on. Any other "@" is text.
/// - "@CLS@" and the form feed (byte 12) clear the screen and put the cursor
///   home; in plain text they become a form feed, the page break of text.
/// - CR LF, and a lone LF, end a line. Every other byte is drawn as its code
///   page 437 glyph, bytes 0 to 31 and 127 included, so no byte of the file
///   acts on the terminal.
/// - The end-of-file mark (byte 26) ends the bulletin, as it ends a text
///   file on DOS.
std::string renderBulletin(std::string_view bytes, ShowStyle style);

/// The same, a piece of the file at a time: a code or a line end cut at the
/// end of a piece waits for the next one, so any size costs one piece.
class BulletinRenderer {
 public:
  explicit BulletinRenderer(ShowStyle style) : style_(style) {}
  /// The bytes to send for the next piece of the file.
  std::string feed(std::string_view piece);
  /// The bytes to send at the end of the file (the colours put back).
  std::string finish();
  /// The end-of-file mark has been met: the rest of the file is not shown.
  bool ended() const { return ended_; }

 private:
  std::size_t render(std::string_view bytes, bool last, std::string& out);

  ShowStyle style_;
  std::string carry_;  // the start of a code cut at the end of a piece
  bool coloured_ = false;
  bool ended_ = false;
};

/// The prompt at the foot of each screenful on a terminal, as the board's.
inline constexpr std::string_view kMorePrompt = "More?";

/// Shows the file `name` on standard output: a host path, or a DOS name
/// ("C:\WC\BULL\LASTCALL.CLR") through the drive mapping. On a terminal it
/// stops at each screenful at "More?": a key goes on, q stops. The file is
/// read a piece at a time, as far as its size when it was opened. Returns
/// the exit status: 0 shown, 1 the file could not be read.
int showBulletin(Host& host, std::string_view name);

}  // namespace kestrel
