// The framed status screen: frame, centred lines, bands, colours, pauses.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

struct Run;

/// Clears the screen and draws the frame (rows 1-25, columns 1-79) with the
/// non-empty banner lines centred on rows 2 to 4 and a divider below them.
void drawFrame(Run& run, std::string_view line1, std::string_view line2, std::string_view line3);

/// Writes the text (cut to 76 characters) centred on the cursor's row.
void showCentred(Run& run, std::string_view text);

/// Blanks columns 2 to 78 of rows `top` to `bottom` in the current colours.
void clearBand(Run& run, int top, int bottom);

/// Maps the colour pair for the display (colour or monochrome) and makes it
/// the current colours.
void setColour(Run& run, int foreground, int background);

/// Waits `seconds`, in tenths of a second, or until a key is pressed.
/// Returns the key, or "" when the time ran out.
std::string pause(Run& run, int seconds);

/// Moves the cursor to `row`, `col` and writes the text there.
void writeAt(Run& run, int row, int col, std::string_view text);

/// Moves the cursor to `row` and shows the text centred on it.
void showCentredAt(Run& run, int row, std::string_view text);

}  // namespace kestrel
