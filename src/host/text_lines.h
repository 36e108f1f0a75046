// Reading a text file line by line, as DOS programs read them.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

/// The lines of a text: a line ends at CR LF, LF or a lone CR, and an
/// end-of-file mark (byte 26) ends the text. A line is read whole, however
/// long it is.
class TextLines {
 public:
  explicit TextLines(std::string_view content);

  /// No line is left.
  bool atEnd() const { return pos_ >= text_.size(); }
  /// The next line without its line end; raises failure 62 (input past end
  /// of file) when no line is left.
  std::string next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace kestrel
