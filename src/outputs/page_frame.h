// The frame every web page of the board shares: the head with the board's
// palette and style sheet, the board's name in its box, and the footer.
#pragma once

#include <string>
#include <string_view>

#include "outputs/colour_codes.h"

namespace kestrel {

/// A colour of the colour bulletin: background and foreground.
struct Colour {
  int background, foreground;
};

/// The colour of a colour code.
Colour colourOf(ColourCode code);

/// Where the colour bulletin puts each colour.
extern const Colour kBox, kHeading, kDateColumn, kTimeColumn, kNodeColumn, kCallerColumns, kRule,
    kEnd;

/// ` class="cBF"`: the class that gives an element a colour of the bulletin.
std::string classAttribute(Colour c);
/// "cBF", the name of that class.
std::string className(Colour c);

/// A <time> element: its machine-readable `datetime` and the text shown.
std::string timeElement(const std::string& datetime, const std::string& shown);
/// Appends timeElement(datetime, shown) to `out`.
void appendTimeElement(std::string& out, std::string_view datetime, std::string_view shown);

/// The start of a web page of the board, up to and with its <main>: the head
/// with the board's name and `title`, the board's colours (the PC palette
/// in CSS custom properties --pc-0 to --pc-15) and `style` after them as
/// the style sheet, and the board's name in its box. `kind`, when given, is
/// the class of the <html> element, which tells one kind of page from
/// another by the page's first bytes.
std::string pageStart(std::string_view bbsName, std::string_view title, std::string_view kind,
                      std::string_view style);

/// The end of a web page of the board: <main> closed, and a footer with
/// the time `updated` (RFC 3339) it was last changed.
std::string pageEnd(const std::string& updated);

}  // namespace kestrel
