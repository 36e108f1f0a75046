// The framed status screen: frame, centred lines, bands, colours, pauses.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kestrel {

class Host;
class Screen;

/// The rows that the phases and the endings of a run write on.
inline constexpr int kWorkTop = 6;    ///< the first row below the banner
inline constexpr int kRecordTop = 8;  ///< the lock's band and the caller's record
inline constexpr int kRecordBottom = 19;
inline constexpr int kErrorRow = 12;   ///< configuration errors and lone messages
inline constexpr int kStatusRow = 20;  ///< "Updating caller information."
inline constexpr int kReportTop = 20;  ///< the failure report: rows 20 to 23
inline constexpr int kTracebackRow = 21;
inline constexpr int kNoticeRow = 22;   ///< "ECode error:", notices
inline constexpr int kFinalRow = 23;    ///< the final message
inline constexpr int kWorkBottom = 23;  ///< the last row a band clears

/// The status screen of one run: the screen model, the colour mapping for
/// the display found at start-up, and waits that a key ends.
class Console {
 public:
  /// Looks at the display (detectDisplay) for the mapping.
  Console(Host& host, Screen& screen);

  /// Decides the colour or the monochrome mapping for the rest of the run,
  /// from the display adapters found. Start-up calls it once.
  void detectDisplay();

  Screen& screen() { return screen_; }
  bool colourDisplay() const { return colour_; }

  /// Unattended: nobody reads the screen or presses keys (a run handed off
  /// by the board's emulator, a service). The timed pauses are skipped, and
  /// the waits that still wait (the lock's tries) read no key. The screen
  /// shows exactly what it shows otherwise.
  void setUnattended(bool unattended) { unattended_ = unattended; }
  bool unattended() const { return unattended_; }

  /// Clears the screen and draws the frame (rows 1-25, columns 1-79) with
  /// the non-empty banner lines centred on rows 2 to 4 and a divider below.
  void drawFrame(std::string_view line1, std::string_view line2, std::string_view line3);

  /// Writes the text (cut to 76 characters) centred on the cursor's row.
  void showCentred(std::string_view text);
  /// Moves the cursor to `row` and shows the text centred on it.
  void showCentredAt(int row, std::string_view text);

  /// Blanks columns 2 to 78 of rows `top` to `bottom` in the current colours.
  void clearBand(int top, int bottom);

  /// Maps the colour pair for the display and makes it the current colours.
  void setColour(int foreground, int background);
  /// Sets the current colours as given, without the mapping.
  void setAttributes(int foreground, int background);

  /// Moves the cursor to `row`, `col` and writes the text there.
  void writeAt(int row, int col, std::string_view text);
  /// Writes the text at the cursor, and a line end.
  void write(std::string_view text);
  void lineEnd();
  void moveTo(int row, int col);

  /// Waits `seconds`, in tenths of a second, or until a key is pressed.
  /// Returns the key, or "" when the time ran out. Unattended, it returns
  /// "" at once: the pause is only there for someone to read the screen.
  std::string timedPause(int seconds);
  /// Waits as timedPause does, also when unattended (then without reading
  /// keys), and `endsEarly` is asked after every tenth: when it holds, the
  /// wait ends at once, as a key would end it, and "" is returned.
  std::string timedPause(int seconds, const std::function<bool()>& endsEarly);
  /// The same, for `tenths` tenths of a second.
  std::string pauseTenths(int tenths, const std::function<bool()>& endsEarly);
  /// Waits up to `ms` or until a key is pressed, also when unattended (then
  /// without reading keys). `endsEarly` is asked whenever `wakeFd` (-1:
  /// none) has something to read and otherwise every `checkMs` or so, each
  /// time a little sooner or later at random, so that processes waiting
  /// alike don't all look at once; when it holds, the wait ends as a key
  /// would end it, and "" is returned. `endsEarly` reads what `wakeFd`
  /// has, so that the next sleep waits for news again.
  std::string pauseWatching(std::int64_t ms, const std::function<bool()>& endsEarly, int wakeFd,
                            int checkMs);

 private:
  Host& host_;
  Screen& screen_;
  bool colour_ = true;
  bool unattended_ = false;
};

}  // namespace kestrel
